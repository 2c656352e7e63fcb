#include "formats/ads2011/XML_subst.h"

namespace {
constexpr const char* kRoot = "SubstrateModel";
}

TXMLSubstDocument LoadSubstrateModel(const std::string& fileName,
                                     const std::function<bool(double fraction)>& progress) {
  TXMLSubstDocument d;
  d.holder_.Load(fileName, progress);
  d.root_ = TXMLSubstrateModelType(d.holder_.Root(kRoot, fileName));
  return d;
}

TXMLSubstDocument ParseSubstrateModel(const std::string& text, const std::string& what) {
  TXMLSubstDocument d;
  d.holder_.Parse(text, what);
  d.root_ = TXMLSubstrateModelType(d.holder_.Root(kRoot, what));
  return d;
}

TXMLSubstDocument NewSubstrateModel() {
  TXMLSubstDocument d;
  d.root_ = TXMLSubstrateModelType(d.holder_.New(kRoot));
  return d;
}
