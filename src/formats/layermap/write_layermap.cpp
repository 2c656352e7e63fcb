#include "formats/layermap/write_layermap.h"

#include "model/FieldText.h"

std::string GDSLayerPart(const std::string& mapping) { return SplitGdsMapping(mapping).layer; }

std::string GDSDataTypePart(const std::string& mapping) {
  return SplitGdsMapping(mapping).dataType;
}

void WriteGDSLayerMap(const Tmatl& matl, std::vector<std::string>& lines) {
  lines.clear();
  for (const auto& m : matl.MetalList) {
    if (m->GDSLayer.empty()) continue;
    const TGdsMapping parts = SplitGdsMapping(m->GDSLayer);
    lines.push_back("Not_defined metal_boundary " + parts.layer + " " + parts.dataType + " " +
                    m->SonLevel.Text() + " " + QuotedText(m->MetalName) + " on " +
                    m->SonLevel.Text());
  }
  for (const auto& v : matl.ViaList) {
    if (v->GDSLayer.empty()) continue;
    const TGdsMapping parts = SplitGdsMapping(v->GDSLayer);
    lines.push_back("Not_defined via " + parts.layer + " " + parts.dataType + " " +
                    v->SonLevel.Text() + " " + QuotedText(v->MetalName) + " on " +
                    v->SonToLevel.Text());
  }
}

void WriteDXFLayerMap(const Tmatl& matl, std::vector<std::string>& lines) {
  lines.clear();
  for (const auto& m : matl.MetalList) {
    if (m->DXFLayer.empty()) continue;
    lines.push_back("Not_defined metal_boundary " + QuotedText(m->DXFLayer) + " " +
                    m->SonLevel.Text() + " " + QuotedText(m->MetalName) + " on " +
                    m->SonLevel.Text());
  }
  for (const auto& v : matl.ViaList) {
    if (v->DXFLayer.empty()) continue;
    lines.push_back("Not_defined via " + QuotedText(v->DXFLayer) + " " + v->SonLevel.Text() + " " +
                    QuotedText(v->MetalName) + " on " + v->SonToLevel.Text());
  }
}
