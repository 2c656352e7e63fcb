#include "formats/ads2011/XML_materials.h"

namespace {
constexpr const char* kRoot = "Materials";
}

TXMLMaterialsDocument LoadMaterials(const std::string& fileName,
                                    const std::function<bool(double fraction)>& progress) {
  TXMLMaterialsDocument d;
  d.holder_.Load(fileName, progress);
  d.root_ = TXMLMaterialsType(d.holder_.Root(kRoot, fileName));
  return d;
}

TXMLMaterialsDocument ParseMaterials(const std::string& text, const std::string& what) {
  TXMLMaterialsDocument d;
  d.holder_.Parse(text, what);
  d.root_ = TXMLMaterialsType(d.holder_.Root(kRoot, what));
  return d;
}

TXMLMaterialsDocument NewMaterials() {
  TXMLMaterialsDocument d;
  d.root_ = TXMLMaterialsType(d.holder_.New(kRoot));
  return d;
}
