#include "formats/matl/MatlFields.h"

namespace {
constexpr TWordStyle P = TWordStyle::Plain;
constexpr TWordStyle B = TWordStyle::Bare;
constexpr TWordStyle S = TWordStyle::Sigma;
}  // namespace

const std::vector<TRecordField<TDielectric>>& DielectricFields() {
  using D = TDielectric;
  static const std::vector<TRecordField<D>> fields = {
      {"thickness", &D::thickness, P, 2},
      {"erel", &D::erel, P, 3},
      {"mrel", &D::mrel, P, 4},
      {"tane", &D::tane, P, 5},
      {"tanm", &D::tanm, P, 6},
      {"sigma", &D::sigma, P, 7},
      {"name", &D::name, P, 8},
      {"MetalsOnLevel", &D::MetalsOnLevel},
      {"display_zmin", &D::display_zmin},
      {"display_zmax", &D::display_zmax},
      {"zmin", &D::zmin},
      {"zmax", &D::zmax},
      {"slm_zpos", &D::slm_zpos},
      {"AssuraStep", &D::AssuraStep},
  };
  return fields;
}

const std::vector<TRecordField<TMetal>>& MetalFields() {
  using M = TMetal;
  static const std::vector<TRecordField<M>> fields = {
      {"MetalName", &M::MetalName, P, 9, 2},
      {"Rdc", &M::Rdc, P, 4, 3},
      {"Rrf", &M::Rrf, P, 5, 4},
      {"Xdc", &M::Xdc, P, 6, 5},
      {"Ls", &M::Ls, P, 7, 6},
      {"color", &M::color, P, 8, 7},
      {"SonMetalType", &M::SonMetalType, P, 11, 8},
      {"sigma", &M::sigma, S, 12, 9},
      {"thickness", &M::thickness, P, 13, 10},
      {"currentRatio", &M::currentRatio, P, 14, 11},
      {"numSheets", &M::numSheets, P, 15, 12},
      {"crossSection", &M::crossSection, P, 22, 13},
      {"topRough", &M::topRough, P, 23, 14},
      {"botRough", &M::botRough, P, 24, 15},
      {"slm_zpos", &M::slm_zpos},
      {"son_index", &M::son_index},
      {"displayThickness", &M::displayThickness},
      {"LayerName", &M::LayerName, B, 2},
      {"growth", &M::growth, P, 3},
      {"SonLevel", &M::SonLevel, B, 10},
      {"filltype", &M::filltype, P, 16},
      {"xmin", &M::xmin, P, 17},
      {"xmax", &M::xmax, P, 18},
      {"ymin", &M::ymin, P, 19},
      {"ymax", &M::ymax, P, 20},
      {"useEdgeMesh", &M::useEdgeMesh, P, 21},
      {"zmin", &M::zmin},
      {"zmax", &M::zmax},
      {"DXFLayer", &M::DXFLayer},
      {"GDSLayer", &M::GDSLayer},
      {"AssuraLayer", &M::AssuraLayer},
  };
  return fields;
}

const std::vector<TRecordField<TVia>>& ViaFields() {
  using V = TVia;
  static const std::vector<TRecordField<V>> fields = {
      {"LayerName", &V::LayerName, B, 2},
      {"growth", &V::growth, P, 3},
      {"Rdc", &V::Rdc, P, 4, 3},
      {"Rrf", &V::Rrf, P, 5, 4},
      {"Xdc", &V::Xdc, P, 6, 5},
      {"Ls", &V::Ls, P, 7},
      {"color", &V::color, P, 8, 6},
      {"MetalName", &V::MetalName, P, 9, 2},
      {"SonLevel", &V::SonLevel, B, 10},
      {"SonToLevel", &V::SonToLevel, B, 11},
      {"SonMetalType", &V::SonMetalType, P, 12, 7},
      {"sigma", &V::sigma, S, 13, 8},
      {"thickness", &V::thickness, P, 14, 9},
      {"currentRatio", &V::currentRatio, P, 15},
      {"numSheets", &V::numSheets, P, 16},
      {"filltype", &V::filltype, P, 17},
      {"pads", &V::pads, P, 18},
      {"fillfactor", &V::fillfactor, P, 19, 10},
      {"voltype", &V::voltype, P, 20, 11},
      {"slm_zpos", &V::slm_zpos},
      {"son_index", &V::son_index},
      {"zmin", &V::zmin},
      {"zmax", &V::zmax},
      {"DXFLayer", &V::DXFLayer},
      {"GDSLayer", &V::GDSLayer},
      {"AssuraLayer", &V::AssuraLayer},
  };
  return fields;
}
