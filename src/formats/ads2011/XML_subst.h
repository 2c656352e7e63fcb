// Typed access to the ADS 2011 substrate document (*.subst): root
// SubstrateModel with the stack of materials and interfaces, the conductor
// layers and the vias.
#pragma once

#include <string>

#include "formats/ads2011/XML_document.h"
#include "formats/ads2011/XML_node.h"

class TXMLMaterialType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  PLYSTACK_XML_TEXT(Materialname, "materialname")
  PLYSTACK_XML_TEXT(BAL_TYPE, "BAL_TYPE")
  PLYSTACK_XML_INT(BAL_NUM, "BAL_NUM")
  PLYSTACK_XML_TEXT(Thick, "thick")
  PLYSTACK_XML_TEXT(Thickunit, "thickunit")
};

class TXMLInterfaceType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  PLYSTACK_XML_TEXT(Materialname, "materialname")
  PLYSTACK_XML_TEXT(BAL_TYPE, "BAL_TYPE")
  PLYSTACK_XML_TEXT(Thick, "thick")
  PLYSTACK_XML_TEXT(Thickunit, "thickunit")
  PLYSTACK_XML_INT(BAL_NUM, "BAL_NUM")
  // 1 marks a ground plane; a missing or non-numeric value reads as 0.
  PLYSTACK_XML_INT(Groundplane, "groundplane")
};

using TXMLMaterialTypeList = TXMLElementList<TXMLMaterialType>;
using TXMLInterfaceTypeList = TXMLElementList<TXMLInterfaceType>;

// The materials (bottom to top) and the interfaces between them, both
// repeated directly inside the stack element.
class TXMLStackType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  PLYSTACK_XML_TEXT(BAL_TYPE, "BAL_TYPE")
  PLYSTACK_XML_INT(BAL_NUM, "BAL_NUM")
  TXMLMaterialTypeList Material() const { return TXMLMaterialTypeList(node_, "material"); }
  TXMLInterfaceTypeList Interface() const { return TXMLInterfaceTypeList(node_, "interface"); }
};

class TXMLLayerType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  PLYSTACK_XML_TEXT(Materialname, "materialname")
  PLYSTACK_XML_TEXT(Toprough, "toprough")
  PLYSTACK_XML_INT(PinsOnly, "pinsOnly")
  PLYSTACK_XML_TEXT(Bottomrough, "bottomrough")
  PLYSTACK_XML_TEXT(Thick, "thick")
  PLYSTACK_XML_INT(Precedence, "precedence")
  PLYSTACK_XML_INT(Sheet, "sheet")
  PLYSTACK_XML_TEXT(Thickunit, "thickunit")
  PLYSTACK_XML_INT(Layer, "layer")
  PLYSTACK_XML_INT(Negative, "negative")
  PLYSTACK_XML_INT(Subtype, "subtype")
  PLYSTACK_XML_INT(Expand, "expand")
  PLYSTACK_XML_INT(Index, "index")
};

class TXMLViaType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  PLYSTACK_XML_TEXT(Materialname, "materialname")
  PLYSTACK_XML_TEXT(Rough, "rough")
  PLYSTACK_XML_INT(Index1, "index1")
  PLYSTACK_XML_INT(Index2, "index2")
  PLYSTACK_XML_INT(Precedence, "precedence")
  PLYSTACK_XML_INT(Layer, "layer")
  PLYSTACK_XML_INT(Subtype, "subtype")
};

class TXMLLayersType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  TXMLElementList<TXMLLayerType> Layer() const { return {node_, "layer"}; }
};

class TXMLViasType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  TXMLElementList<TXMLViaType> Via() const { return {node_, "via"}; }
};

class TXMLSubstrateModelType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  // The child elements; null wrappers when the document has none.
  TXMLStackType Stack() const { return TXMLStackType(Child("stack")); }
  TXMLLayersType Layers() const { return TXMLLayersType(Child("layers")); }
  TXMLViasType Vias() const { return TXMLViasType(Child("vias")); }
  // The child elements, appended when missing.
  TXMLStackType EnsureStack() { return TXMLStackType(EnsureChild("stack")); }
  TXMLLayersType EnsureLayers() { return TXMLLayersType(EnsureChild("layers")); }
  TXMLViasType EnsureVias() { return TXMLViasType(EnsureChild("vias")); }
};

// One substrate document and its typed root.
class TXMLSubstDocument : public TXMLRootDocument<TXMLSubstDocument, TXMLSubstrateModelType> {
 public:
  static constexpr const char* kRootName = "SubstrateModel";
  TXMLSubstrateModelType SubstrateModel() const { return root_; }
  // The line of the parsed text the element starts on; 0 when not known.
  int LineOf(const TXMLElement& element) const { return holder_.LineOf(element.Node()); }
};

// Loads the file; throws EXMLError when it cannot be read, is not well-formed
// or its root element is not SubstrateModel.
inline TXMLSubstDocument LoadSubstrateModel(
    const std::string& fileName, const std::function<bool(double fraction)>& progress = {}) {
  return TXMLSubstDocument::Load(fileName, progress);
}
// The same for text in memory; what names it in messages.
inline TXMLSubstDocument ParseSubstrateModel(const std::string& text, const std::string& what) {
  return TXMLSubstDocument::Parse(text, what);
}
// A new document: declaration version "1.0" and an empty SubstrateModel root.
inline TXMLSubstDocument NewSubstrateModel() { return TXMLSubstDocument::New(); }
