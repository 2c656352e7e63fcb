// Typed access to the ADS 2011 material database (materials.matdb): root
// Materials with the lists of conductors, dielectrics and semiconductors.
#pragma once

#include <string>

#include "formats/ads2011/XML_document.h"
#include "formats/ads2011/XML_node.h"

class TXMLConductorType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  PLYSTACK_XML_INT(Parmtype, "parmtype")
  PLYSTACK_XML_TEXT(Imag, "imag")
  PLYSTACK_XML_TEXT(Name, "name")
  PLYSTACK_XML_TEXT(Real, "real")
};

class TXMLDielectricType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  PLYSTACK_XML_INT(Loss_type, "loss_type")
  PLYSTACK_XML_TEXT(Mur_real, "mur_real")
  PLYSTACK_XML_TEXT(Lowfreq, "lowfreq")
  PLYSTACK_XML_TEXT(Valuefreq, "valuefreq")
  PLYSTACK_XML_TEXT(Er_imag, "er_imag")
  PLYSTACK_XML_TEXT(Highfreq, "highfreq")
  PLYSTACK_XML_TEXT(Er_loss, "er_loss")
  PLYSTACK_XML_TEXT(Name, "name")
  PLYSTACK_XML_TEXT(Er_real, "er_real")
  PLYSTACK_XML_TEXT(Mur_imag, "mur_imag")
};

class TXMLSemiconductorType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  PLYSTACK_XML_TEXT(Mur_real, "mur_real")
  PLYSTACK_XML_TEXT(Resistivity, "resistivity")
  PLYSTACK_XML_TEXT(Name, "name")
  PLYSTACK_XML_TEXT(Er_real, "er_real")
  PLYSTACK_XML_TEXT(Mur_imag, "mur_imag")
};

class TXMLConductorsType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  TXMLElementList<TXMLConductorType> Conductor() const { return {node_, "Conductor"}; }
};

class TXMLDielectricsType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  TXMLElementList<TXMLDielectricType> Dielectric() const { return {node_, "Dielectric"}; }
};

class TXMLSemiconductorsType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  TXMLElementList<TXMLSemiconductorType> Semiconductor() const { return {node_, "Semiconductor"}; }
};

class TXMLMaterialsType : public TXMLElement {
 public:
  using TXMLElement::TXMLElement;
  // The lists; null wrappers when the document has none.
  TXMLConductorsType Conductors() const { return TXMLConductorsType(Child("Conductors")); }
  TXMLDielectricsType Dielectrics() const { return TXMLDielectricsType(Child("Dielectrics")); }
  TXMLSemiconductorsType Semiconductors() const {
    return TXMLSemiconductorsType(Child("Semiconductors"));
  }
  // The lists, appended when missing.
  TXMLConductorsType EnsureConductors() { return TXMLConductorsType(EnsureChild("Conductors")); }
  TXMLDielectricsType EnsureDielectrics() {
    return TXMLDielectricsType(EnsureChild("Dielectrics"));
  }
  TXMLSemiconductorsType EnsureSemiconductors() {
    return TXMLSemiconductorsType(EnsureChild("Semiconductors"));
  }
};

// One material database and its typed root.
class TXMLMaterialsDocument : public TXMLRootDocument<TXMLMaterialsDocument, TXMLMaterialsType> {
 public:
  static constexpr const char* kRootName = "Materials";
  TXMLMaterialsType Materials() const { return root_; }
};

// Loads the file; throws EXMLError when it cannot be read, is not well-formed
// or its root element is not Materials.
inline TXMLMaterialsDocument LoadMaterials(
    const std::string& fileName, const std::function<bool(double fraction)>& progress = {}) {
  return TXMLMaterialsDocument::Load(fileName, progress);
}
// The same for text in memory; what names it in messages.
inline TXMLMaterialsDocument ParseMaterials(const std::string& text, const std::string& what) {
  return TXMLMaterialsDocument::Parse(text, what);
}
// A new document: declaration version "1.0" and an empty Materials root.
inline TXMLMaterialsDocument NewMaterials() { return TXMLMaterialsDocument::New(); }
