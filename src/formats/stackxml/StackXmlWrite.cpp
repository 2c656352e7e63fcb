#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "formats/stackxml/StackXml.h"
#include "model/MetalModel.h"
#include "model/Str_util.h"

namespace {

struct TWrittenMaterial {
  std::string name, type;
  double erel = 1, tane = 0, sigma = 0;
  bool SameValues(const TWrittenMaterial& o) const {
    return type == o.type && erel == o.erel && tane == o.tane && sigma == o.sigma;
  }
};

// One material per distinct name and values: an object whose name is taken
// by a material of other values gets the name with a number appended.
class TMaterialTable {
 public:
  std::string Add(TWrittenMaterial m) {
    if (m.name.empty()) m.name = m.type;
    const std::string base = m.name;
    for (int k = 2;; ++k) {
      const TWrittenMaterial* same = Find(m.name);
      if (!same) break;
      if (same->SameValues(m)) return m.name;
      m.name = base + "_" + std::to_string(k);
    }
    list_.push_back(m);
    return m.name;
  }
  const std::vector<TWrittenMaterial>& List() const { return list_; }

 private:
  const TWrittenMaterial* Find(const std::string& name) const {
    for (const auto& m : list_)
      if (m.name == name) return &m;
    return nullptr;
  }
  std::vector<TWrittenMaterial> list_;
};

void SetNumber(pugi::xml_node n, const char* name, double v) {
  n.append_attribute(name).set_value(FormatGeneral(v).c_str());
}

void SetText(pugi::xml_node n, const char* name, const std::string& v) {
  n.append_attribute(name).set_value(v.c_str());
}

}  // namespace

void WriteStackXml(const Tmatl& matl, std::vector<std::string>& lines,
                   std::vector<std::string>& notices) {
  lines.clear();
  TMaterialTable materials;
  const int n = matl.DielectricCount();
  const double top = n > 0 ? matl.DielectricList.front()->zmax : 0;

  std::vector<std::string> dielectricMaterials;
  for (const auto& d : matl.DielectricList) {
    dielectricMaterials.push_back(materials.Add(
        {d->name, d->sigma > 0 ? "Semiconductor" : "Dielectric", d->erel, d->tane, d->sigma}));
    if (d->mrel != 1 || d->tanm != 0)
      notices.push_back("Dielectric \"" + d->name +
                        "\": permeability and magnetic loss tangent are not written");
  }

  struct TPlaced {
    std::string name, type, material, gds;
    double zmin, zmax;
  };
  std::vector<TPlaced> placed;
  for (const auto& m : matl.MetalList) {
    const std::string material = materials.Add({m->MetalName, "Conductor", 1, 0, m->sigma});
    const std::string name = m->LayerName.empty() ? m->MetalName : m->LayerName;
    const std::optional<int> k = matl.LevelNumber(m->SonLevel);
    const bool thick = MetalModelOf(m->SonMetalType) == TMetalModel::Thick;
    double zmin = 0;
    if (k && *k >= 0 && *k < n)
      zmin = m->zmin;
    else if (k == n)
      zmin = 0;  // "GND"
    else if (k == -1 && n > 0)
      zmin = top;
    else {
      notices.push_back("Metal \"" + name + "\" is on no level; only its material is written");
      continue;
    }
    if (!thick)
      notices.push_back("Metal \"" + name + "\" of the model " + m->SonMetalType +
                        " is written as a sheet of no height");
    placed.push_back(
        {name, "conductor", material, m->GDSLayer, zmin, thick ? zmin + m->thickness : zmin});
  }
  for (const auto& v : matl.ViaList) {
    const std::string material = materials.Add({v->MetalName, "Conductor", 1, 0, v->sigma});
    const std::string name = v->LayerName.empty() ? v->MetalName : v->LayerName;
    const std::optional<int> a = matl.LevelNumber(v->SonLevel);
    const std::optional<int> b = matl.LevelNumber(v->SonToLevel);
    if (n == 0 || !a || !b || *a == *b || *a < -1 || *b < -1 || *a > n || *b > n) {
      notices.push_back("Via \"" + name + "\" joins no two levels; only its material is written");
      continue;
    }
    placed.push_back({name, "via", material, v->GDSLayer, v->zmin, v->zmax});
  }

  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = doc.append_child("Stackup");
  SetText(root, "schemaVersion", "2.0");
  pugi::xml_node list = root.append_child("Materials");
  for (const auto& m : materials.List()) {
    pugi::xml_node e = list.append_child("Material");
    SetText(e, "Name", m.name);
    SetText(e, "Type", m.type);
    if (m.type != "Conductor") {
      SetNumber(e, "Permittivity", m.erel);
      SetNumber(e, "DielectricLossTangent", m.tane);
    }
    SetNumber(e, "Conductivity", m.sigma);
  }
  pugi::xml_node elayers = root.append_child("ELayers");
  SetText(elayers, "LengthUnit", "um");
  pugi::xml_node dielectrics = elayers.append_child("Dielectrics");
  for (int i = 0; i < n; ++i) {
    const TDielectric& d = *matl.DielectricList[static_cast<size_t>(i)];
    pugi::xml_node e = dielectrics.append_child("Dielectric");
    SetText(e, "Name", d.name);
    SetText(e, "Material", dielectricMaterials[static_cast<size_t>(i)]);
    SetNumber(e, "Thickness", d.thickness);
  }
  pugi::xml_node layers = elayers.append_child("Layers");
  SetNumber(layers.append_child("Substrate"), "Offset", 0);
  for (const auto& p : placed) {
    pugi::xml_node e = layers.append_child("Layer");
    SetText(e, "Name", p.name);
    SetText(e, "Type", p.type);
    SetNumber(e, "Zmin", p.zmin);
    SetNumber(e, "Zmax", p.zmax);
    SetText(e, "Material", p.material);
    if (!p.gds.empty()) SetText(e, "Layer", p.gds);
  }

  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  std::string line;
  std::istringstream in(out.str());
  while (std::getline(in, line)) lines.push_back(line);
}
