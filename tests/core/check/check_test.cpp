// Checks of a stack-up and of what each save or export kind cannot hold: one
// row per rule with the smallest stack-up that shows it, plus the fixtures.
#include "check/Check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "formats/matl/MatlReader.h"
#include "formats/registry/OpenFile.h"
#include "model/TextFile.h"

namespace {

std::unique_ptr<Tmatl> Parse(const std::string& text) {
  auto matl = std::make_unique<Tmatl>();
  ReadMatlText(text, *matl);
  return matl;
}

std::string Data(const std::string& rel) { return std::string(PLYSTACK_TEST_DATA) + "/" + rel; }

// Air over 5 µm of oxide over 200 µm of silicon: levels TOP, 0, 1 and GND.
const std::string kBase =
    "DIEL 1000 1 1 0 0 0 \"Air\"\n"
    "DIEL 5 4.1 1 0 0 0 \"Oxide\"\n"
    "DIEL 200 11.9 1 0 0 0 \"Silicon\"\n";
// Air over 2 µm and 5 µm of oxide over silicon: levels TOP, 0, 1, 2 and GND.
const std::string kThin =
    "DIEL 1000 1 1 0 0 0 \"Air\"\n"
    "DIEL 2 4.1 1 0 0 0 \"Ox1\"\n"
    "DIEL 5 4.1 1 0 0 0 \"Ox2\"\n"
    "DIEL 200 11.9 1 0 0 0 \"Silicon\"\n";
const std::string kAlu = "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" 35000000 1 0 2 \"Default\"\n";
const std::string kCu = "METAL M0 0 0 0 0 0 3 \"Cu\" 0 \"Normal\" 58000000 1 0 2 \"Default\"\n";
std::string Via(const std::string& name, const std::string& from, const std::string& to,
                const std::string& type = "Volume") {
  return "VIA V_" + name + " 0 0 0 0 0 40 \"" + name + "\" " + from + " " + to + " \"" + type +
         "\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\"\n";
}

using TEdit = std::function<void(Tmatl&)>;

struct RuleCase {
  const char* title;
  std::string file;  // material-file text
  TCheckTarget target;
  const char* rule;
  TSeverity severity;
  TObjectKind kind;
  int index;
  TEdit edit = nullptr;   // a change the material file cannot express
  const char* says = "";  // a part of the message that matters
};

const auto E = TSeverity::Error;
const auto W = TSeverity::Warning;
const auto I = TSeverity::Info;
const auto S = TObjectKind::Stackup;
const auto D = TObjectKind::Dielectric;
const auto M = TObjectKind::Metal;
const auto V = TObjectKind::Via;
const auto None = TCheckTarget::None;

// clang-format off
const RuleCase kRules[] = {
  // The stack-up itself.
  {"no dielectrics", kAlu, None, "no-dielectrics", E, S, -1},
  {"zero thickness", "DIEL 0 4 1 0 0 0 \"Ox\"\n", None, "dielectric-value", E, D, 0},
  {"negative permeability", kBase + "DIEL 3 4 -1 0 0 0 \"Ox\"\n", None, "dielectric-value", E, D, 3},
  {"negative loss tangent", "DIEL 3 4 1 -0.1 0 0 \"Ox\"\n", None, "dielectric-value", E, D, 0},
  {"non-finite permittivity", kBase, None, "dielectric-value", E, D, 1,
   [](Tmatl& m) { m.DielectricList[1]->erel = std::numeric_limits<double>::quiet_NaN(); }},
  {"permittivity below one", "DIEL 3 0.5 1 0 0 0 \"Ox\"\n", None, "dielectric-value", E, D, 0},
  {"permittivity of a denormal", "DIEL 3 1E-320 1 0 0 0 \"Ox\"\n", None, "dielectric-value", E, D, 0},
  {"infinite permittivity", kBase, None, "dielectric-value", E, D, 1,
   [](Tmatl& m) { m.DielectricList[1]->erel = std::numeric_limits<double>::infinity(); }},
  {"metal level not a name", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" gnd \"Normal\" 1 1 0 2 \"Default\"\n", None, "level-not-a-level", E, M, 0},
  {"metal level 3 of 3 layers", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 3 \"Normal\" 1 1 0 2 \"Default\"\n", None, "level-outside", E, M, 0, nullptr,
   "is on level 3, outside the stack-up of 3 dielectric layers; its levels are TOP, 0 to 1 and GND."},
  {"metal level below TOP", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" -2 \"Normal\" 1 1 0 2 \"Default\"\n", None, "level-outside", E, M, 0},
  {"metal unplaced", kBase + "MATERIAL \"Gold\" 0 0 0 0 5 \"Normal\" 41000000 2 0 2\n", None, "unplaced", I, M, 0},
  {"metal unplaced but mapped", kBase + kAlu, None, "unplaced-mapped", W, M, 0,
   [](Tmatl& m) { m.MetalList[0]->SonLevel.clear(); }},
  {"thick metal taller than its layer", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModel\" 1 8 0 2 \"Default\"\n", None, "thick-metal-too-thick", E, M, 0},
  {"thick metal growing down", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 0 \"ThickMetalModelDown\" 1 8 0 2 \"Default\"\n", None, "thick-metal-too-thick", E, M, 0},
  {"thick metal of no thickness", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModel\" 1 0 0 2 \"Default\"\n", None, "thick-metal-zero", W, M, 0},
  {"negative metal thickness", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" 1 -1 0 2 \"Default\"\n", None, "metal-value", E, M, 0},
  {"via with one level", kBase + kAlu + Via("W", "1", "GND"), None, "via-one-level", E, V, 0,
   [](Tmatl& m) { m.ViaList[0]->SonToLevel.clear(); }},
  {"via between missing levels", kBase + Via("W", "5", "7"), None, "via-level-outside", E, V, 0},
  {"via joining a level to itself", kBase + kAlu + Via("W", "1", "1"), None, "via-same-level", E, V, 0},
  {"via from the bottom level to GND", kBase + Via("W", "2", "GND"), None, "via-no-length", E, V, 0},
  {"via onto a level without metal", kBase + kAlu + Via("W", "0", "1"), None, "via-level-without-metal", W, V, 0},
  {"array via filled over 100 %", kBase + kAlu + "VIA V1 0 0 0 0 0 40 \"W\" 1 GND \"Array\" 1 10 0 2 \"Default\" \"PadsOff\" 150 \"Solid\"\n", None, "via-value", E, V, 0},
  {"via unplaced", kBase + "VMATERIAL \"Poly\" 0 0 0 41 \"Volume\" INF 10 100 \"Solid\"\n", None, "unplaced", I, V, 0},
  {"line break in a name", kBase, None, "name-line-break", E, D, 2,
   [](Tmatl& m) { m.DielectricList[2]->name = "Sili\ncon"; }},
  {"empty name", kBase + "DIEL 3 4 1 0 0 0 \"\"\n", None, "name-empty", W, D, 3},
  {"shared layer name", kBase + kAlu + "METAL M1 0 0 0 0 0 3 \"Cu\" 0 \"Normal\" 1 1 0 2 \"Default\"\n", None, "layer-name-shared", W, M, 1},
  {"shared GDSII layer", kBase + kAlu + kCu + "GDSLAYER M1 17\nGDSLAYER M0 17;0\n", None, "gds-layer-shared", W, M, 1},
  {"shared DXF layer", kBase + kAlu + kCu + "DXFLAYER M1 METAL\nDXFLAYER M0 METAL\n", None, "dxf-layer-shared", W, M, 1},

  // Values far outside what materials have (a unit slip or a typo).
  {"copper of 1331 mil", kBase + "METAL M1 0 0 0 0 0 3 \"Cu\" 1 \"Normal\" 58000000 33807.4 0 2 \"Default\"\n", None, "metal-implausible", W, M, 0, nullptr, "33807.4 µm, more than 1 mm"},
  {"metal thickness in metres", kBase + "METAL M1 0 0 0 0 0 3 \"Cu\" 1 \"Normal\" 58000000 3.5E-5 0 2 \"Default\"\n", None, "metal-implausible", W, M, 0},
  {"metal conductivity a slip", kBase + "METAL M1 0 0 0 0 0 3 \"Cu\" 1 \"Normal\" 5.8E17 1 0 2 \"Default\"\n", None, "metal-implausible", W, M, 0},
  {"via conductivity below silicon", kBase + kAlu + "VIA V1 0 0 0 0 0 40 \"W\" 1 GND \"Volume\" 0.5 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\"\n", None, "via-implausible", W, V, 0},
  {"dielectric of 20 cm", kBase + "DIEL 200000 4 1 0 0 0 \"Thick\"\n", None, "dielectric-implausible", W, D, 3},
  {"permittivity of 50000", kBase + "DIEL 3 50000 1 0 0 0 \"Ceramic\"\n", None, "dielectric-implausible", W, D, 3},
  {"loss tangent of 2", kBase + "DIEL 3 4 1 2 0 0 \"Lossy\"\n", None, "dielectric-implausible", W, D, 3},
  {"dielectric as conductive as a metal", kBase + "DIEL 3 4 1 0 0 1E7 \"Doped\"\n", None, "dielectric-implausible", W, D, 3},

  // Material file: a value its reader would misplace.
  {"double quote in a metal name", kBase + kAlu, TCheckTarget::Matl, "name-quote", E, M, 0,
   [](Tmatl& m) { m.MetalList[0]->MetalName = "M \"1\""; }, "material name \"M \"1\"\""},
  {"double quote in a dielectric name", kBase, TCheckTarget::Matl, "name-quote", E, D, 1,
   [](Tmatl& m) { m.DielectricList[1]->name = "Ox\"ide"; }},
  {"double quote in a via material definition", kBase + "VMATERIAL \"Poly\" 0 0 0 41 \"Volume\" INF 10 100 \"Solid\"\n", TCheckTarget::Matl, "name-quote", E, V, 0,
   [](Tmatl& m) { m.ViaList[0]->MetalName = "Po\"ly"; }},
  {"layer name starting with a double quote", kBase + kAlu + "GDSLAYER M1 17\n", TCheckTarget::Matl, "name-quote", E, M, 0,
   [](Tmatl& m) { m.MetalList[0]->LayerName = "\"M1"; }},

  {"name that breaks into a record of its own", kBase, TCheckTarget::Matl, "matl-record-count", E, S, -1,
   [](Tmatl& m) { m.DielectricList[1]->name = "Ox\nDIEL 1 4 1 0 0 0 \"B\""; }, "4 dielectrics"},

  // Sonnet projects.
  {"rough metal without cross-section", kBase + "MATERIAL \"R\" 0 0 0 0 5 \"RoughMetal\" 1 2 0 2\n", TCheckTarget::Son13, "son-rough-without-cross-section", E, M, 0},
  {"dielectric name with a double quote", kBase, TCheckTarget::Son13, "name-quote", E, D, 1,
   [](Tmatl& m) { m.DielectricList[1]->name = "Ox\"ide"; }, "Sonnet reads only \"Ox\""},
  {"two metal types of one name", kBase + kAlu + "METAL M0 0 0 0 0 0 3 \"Alu\" 0 \"Normal\" 2 1 0 2 \"Default\"\n", TCheckTarget::Son13, "son-type-name-clash", W, M, 1},
  {"double quote in a Sonnet name", kBase + kAlu, TCheckTarget::Son12, "name-quote", E, M, 0,
   [](Tmatl& m) { m.MetalList[0]->MetalName = "Al\"u"; }, "Sonnet reads only \"Al\""},
  {"name outside Windows-1252", kBase + "DIEL 3 4 1 0 0 0 \"\xE7\x8E\xBB\xE7\x92\x83\"\n", TCheckTarget::Son13, "name-encoding", W, D, 3},
  // Layer maps.
  {"GDSII map without mappings", kBase + kAlu, TCheckTarget::Lay, "map-nothing-mapped", E, S, -1},
  {"mapped metal without level", kBase + kAlu + "GDSLAYER M1 17\n", TCheckTarget::Lay, "map-no-level", E, M, 0,
   [](Tmatl& m) { m.MetalList[0]->SonLevel.clear(); }},
  {"mapped via with one level", kBase + kAlu + Via("W", "1", "GND") + "DXFLAYER V_W VIA1\n", TCheckTarget::Lyr, "map-no-level", E, V, 0,
   [](Tmatl& m) { m.ViaList[0]->SonLevel.clear(); }},
  {"metal on TOP in a layer map", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" TOP \"Normal\" 1 1 0 2 \"Default\"\nGDSLAYER M1 17\n", TCheckTarget::Lay, "map-level-top", E, M, 0},
  {"bottom level as a number", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 2 \"Normal\" 1 1 0 2 \"Default\"\nGDSLAYER M1 17\n", TCheckTarget::Lay, "map-level-bottom-number", E, M, 0},
  {"GDSII layer that is no number", kBase + kAlu + "GDSLAYER M1 METAL1\n", TCheckTarget::Lay, "map-gds-not-number", E, M, 0},
  {"GDSII data type over 10 digits", kBase + kAlu + "GDSLAYER M1 17;12345678901\n", TCheckTarget::Lay, "map-gds-data-type-cut", W, M, 0},
  {"double quote in a DXF layer", kBase + kAlu, TCheckTarget::Lyr, "name-quote", E, M, 0,
   [](Tmatl& m) { m.MetalList[0]->DXFLayer = "MET\"AL"; }},

  // Empire XCcell.
  {"Empire metal on TOP", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" TOP \"Normal\" 1 1 0 2 \"Default\"\n", TCheckTarget::Gym, "gym-misplaced", E, M, 0, nullptr, "at z = 0 to 0 µm"},
  {"Empire metal without level", kBase + "MATERIAL \"Gold\" 0 0 0 0 5 \"Normal\" 41000000 2 0 2\n", TCheckTarget::Gym, "gym-unplaced", W, M, 0},
  {"Empire upward thick metal", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModelUp\" 1 1 0 2 \"Default\"\n", TCheckTarget::Gym, "gym-flat-thick", W, M, 0},
  {"apostrophe in an Empire name", kBase + "DIEL 3 4 1 0 0 0 \"Mike's\"\n", TCheckTarget::Gym, "gym-name-quote", E, D, 3},
  {"Empire drops the loss tangent", "DIEL 5 4.1 1 0.001 0 0 \"Oxide\"\n", TCheckTarget::Gym, "gym-dielectric-fields", W, D, 0},

  // ASITIC.
  {"ASITIC metal on TOP", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" TOP \"Normal\" 1 1 0 2 \"Default\"\n", TCheckTarget::Tek, "tek-misplaced", E, M, 0, nullptr, "as layer 3"},
  {"ASITIC metal without layer name", kBase + kAlu, TCheckTarget::Tek, "tek-no-layer-name", E, M, 0,
   [](Tmatl& m) { m.MetalList[0]->LayerName.clear(); }},
  {"ASITIC via onto a level without metal", kBase + kAlu + Via("W", "0", "1"), TCheckTarget::Tek, "tek-via-skipped", W, V, 0},
  {"ASITIC via to GND without a metal there", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Tek, "tek-via-skipped", W, V, 0},
  {"ASITIC layer names equal but for case", kBase + kAlu + "METAL m1 0 0 0 0 0 3 \"Cu\" 0 \"Normal\" 1 1 0 2 \"Default\"\n" + Via("W", "0", "1"), TCheckTarget::Tek, "tek-via-wrong-metal", E, V, 0, nullptr,
   "join ASITIC metals 0 and 0 instead of 0 and 1"},
  {"ASITIC metal of zero thickness", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" 35000000 0 0 2 \"Default\"\n", TCheckTarget::Tek, "tek-metal-lossless", W, M, 0},
  {"ASITIC resistor metal", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"Resistor\" 1 1 0 2 \"Default\"\n", TCheckTarget::Tek, "tek-metal-model", W, M, 0},
  {"ASITIC drops the loss tangent", kBase + "DIEL 5 4.1 1 0.001 0 0 \"Oxide2\"\n", TCheckTarget::Tek, "tek-dielectric-fields", W, D, 3},

  // ADS 2011 and the XML stack-up.
  {"ADS with one layer", "DIEL 5 4.1 1 0 0 0 \"Oxide\"\n", TCheckTarget::Subst, "subst-too-few-layers", E, S, -1},
  {"ADS metal without level", kBase + "MATERIAL \"Gold\" 0 0 0 0 5 \"Normal\" 41000000 2 0 2\n", TCheckTarget::Subst, "subst-misplaced", E, M, 0, nullptr, "interface 4"},
  {"ADS via to GND", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Subst, "subst-misplaced", E, V, 0},
  {"ADS metal on TOP over air", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" TOP \"Normal\" 1 1 0 2 \"Default\"\n", TCheckTarget::Subst, "subst-misplaced", E, M, 0},
  {"ADS covers a dielectric top", "DIEL 5 4.1 1 0 0 0 \"Oxide\"\nDIEL 200 11.9 1 0 0 0 \"Si\"\n", TCheckTarget::Subst, "subst-top-cover", W, D, 0},
  {"ADS name holding its private entity mark", kBase, TCheckTarget::Subst, "xml-character", E, D, 1,
   [](Tmatl& m) { m.DielectricList[1]->name = "Ox\xEE\x80\x80ide"; }, "U+E000"},
  {"XML stack-up name holding U+FFFE", kBase, TCheckTarget::StackXml, "xml-character", E, D, 2,
   [](Tmatl& m) { m.DielectricList[2]->name = "Si\xEF\xBF\xBE"; }, "U+FFFE"},
  {"XML stack-up layer name with a control character", kBase + kAlu, TCheckTarget::StackXml, "xml-character", E, M, 0,
   [](Tmatl& m) { m.MetalList[0]->GDSLayer = "17\x01"; }, "U+0001"},
};
// clang-format on

// The name an object goes by: its layout layer name where it has one.
std::string ShownName(const Tmatl& matl, TObjectKind kind, int index) {
  const auto i = static_cast<size_t>(index);
  if (kind == D) return matl.DielectricList[i]->name;
  const std::string& layer = kind == M ? matl.MetalList[i]->LayerName : matl.ViaList[i]->LayerName;
  if (!layer.empty()) return layer;
  return kind == M ? matl.MetalList[i]->MetalName : matl.ViaList[i]->MetalName;
}

// A finding names its object by kind, name and the row the tables show
// (counting from 0, as the dielectrics' index column does).
void ExpectNamed(const Tmatl& matl, const TFinding& f) {
  const std::string name = ShownName(matl, f.kind, f.index);
  EXPECT_EQ(f.name, name);
  if (name.find_first_of("\n\r") != std::string::npos) return;  // shown spelled out
  // The message starts with the object or names it after a lower-case word.
  std::string kind = ObjectKindName(f.kind);
  const std::string named = " \"" + name + "\"";
  const std::string capital =
      std::string(1, static_cast<char>(std::toupper(kind[0]))) + kind.substr(1);
  EXPECT_TRUE(f.message.find(kind + named) != std::string::npos ||
              f.message.find(capital + named) != std::string::npos)
      << f.message;
  EXPECT_NE(f.message.find("row " + std::to_string(f.index) + ")"), std::string::npos) << f.message;
}

class CheckRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CheckRule, NamesTheObject) {
  const RuleCase& c = GetParam();
  auto matl = Parse(c.file);
  if (c.edit) c.edit(*matl);
  const auto findings = CheckStackup(*matl, c.target);
  const TFinding* hit = nullptr;
  std::string all;
  for (const TFinding& f : findings) {
    all += "\n  " + SeverityName(f.severity) + " " + f.rule + ": " + f.message;
    if (f.rule == c.rule && f.kind == c.kind && f.index == c.index) hit = &f;
  }
  ASSERT_NE(hit, nullptr) << "no " << c.rule << " finding; got:" << all;
  EXPECT_EQ(hit->severity, c.severity) << hit->message;
  EXPECT_NE(hit->message.find(c.says), std::string::npos) << hit->message;
  if (c.kind != TObjectKind::Stackup) ExpectNamed(*matl, *hit);
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckRule, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<RuleCase>& p) {
                           std::string name;
                           for (const char* q = p.param.title; *q; ++q)
                             name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                           return name;
                         });

// What a save or export loses, found by writing the file and reading it
// back: the finding names the object, the field and both values.
struct LossCase {
  const char* title;
  std::string file;
  TCheckTarget target;
  const char* rule;  // lost-field, lost-object or added-object
  TObjectKind kind;
  int index;          // in the stack-up; -1 for an object only the file has
  const char* field;  // the field a lost-field finding names
  TEdit edit = nullptr;
  const char* says = "";
  const char* name = "";  // the name of an added object
};

// clang-format off
const LossCase kLosses[] = {
  // Material file.
  {"placed metal without layer name", kBase + kAlu, TCheckTarget::Matl, "lost-field", M, 0, "SonLevel",
   [](Tmatl& m) { m.MetalList[0]->LayerName.clear(); }, "loses its level 1 -> \"\" in a material file: a material file keeps the level"},
  {"named metal without level", kBase + kAlu, TCheckTarget::Matl, "lost-field", M, 0, "LayerName",
   [](Tmatl& m) { m.MetalList[0]->SonLevel.clear(); }, "choose its level"},
  {"placed via without layer name", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Matl, "lost-field", V, 0, "SonToLevel",
   [](Tmatl& m) { m.ViaList[0]->LayerName.clear(); }, "loses its levels 1 and GND -> \"\" and \"\""},
  {"named via with one level", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Matl, "lost-field", V, 0, "LayerName",
   [](Tmatl& m) { m.ViaList[0]->SonLevel.clear(); }},
  {"metal and via of one layer name, two GDSII layers", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Matl, "lost-field", M, 0, "GDSLayer",
   [](Tmatl& m) { m.ViaList[0]->LayerName = "M1"; m.MetalList[0]->GDSLayer = "17"; m.ViaList[0]->GDSLayer = "18"; },
   "GDSII layer \"17\" -> \"18\" in a material file: its layout layer name is shared"},
  {"fill type of a material definition", kBase + "MATERIAL \"Gold\" 0 0 0 0 5 \"Normal\" 41000000 2 0 2\n", TCheckTarget::Matl, "lost-field", M, 0, "filltype",
   [](Tmatl& m) { m.MetalList[0]->filltype = "Conformal"; }},

  // Sonnet projects.
  {"placed metal in a Sonnet project", kBase + kAlu, TCheckTarget::Son13, "lost-field", M, 0, "SonLevel", nullptr,
   "Metal \"M1\" (material \"Alu\", row 0) loses its level 1 -> \"\" in a Sonnet 13 project: a Sonnet project places metals only through"},
  {"general metal model", kBase + "MATERIAL \"G\" 0 0 0 0 5 \"General\" 1 2 0 2\n", TCheckTarget::Son13, "lost-object", M, 0, "", nullptr, "has no Sonnet metal type"},
  {"rough metal in Sonnet 12", kBase + "MATERIAL \"R\" 0 0 0 0 5 \"RoughMetal\" 1 2 0 2 \"Thin\" 1 1\n", TCheckTarget::Son12, "lost-object", M, 0, "", nullptr, "Sonnet 12 has no rough-metal model"},
  {"thick metal of five sheets", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModel\" 1 1 0 5 \"Default\"\n", TCheckTarget::Son13, "lost-field", M, 0, "numSheets", nullptr, "sheet count 5 -> 2"},
  {"via in Sonnet 12", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Son12, "lost-object", V, 0, "", nullptr, "Sonnet 12 has no via types"},
  {"via in Sonnet 12 comes back as a metal", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Son12, "added-object", M, -1, "", nullptr, "is written as this planar metal type", "W"},
  {"surface via in Sonnet 13", kBase + kAlu + Via("W", "1", "GND", "Surface"), TCheckTarget::Son13, "lost-object", V, 0, "", nullptr, "has no Sonnet via type"},
  {"volume via of no kind", kBase + kAlu + "VIA V1 0 0 0 0 0 40 \"W\" 1 GND \"Volume\" 1 10 0 2 \"Default\"\n", TCheckTarget::Son13, "lost-field", V, 0, "SonMetalType", nullptr, "written as a hollow via"},

  // ADS 2011.
  {"ADS top air of 100 µm", "DIEL 100 1 1 0 0 0 \"Air\"\n" + kBase.substr(kBase.find('\n') + 1), TCheckTarget::Subst, "lost-field", D, 0, "thickness", nullptr, "thickness 100 µm -> 1000 µm in an ADS 2011 substrate: ADS takes the top air layer"},
  {"ADS opens a bottom of air", "DIEL 5 4.1 1 0 0 0 \"Oxide\"\nDIEL 200 11.9 1 0 0 0 \"Si\"\nDIEL 100 1 1 0 0 0 \"Air\"\n", TCheckTarget::Subst, "lost-field", D, 2, "thickness", nullptr, "100 µm -> 1000 µm"},
  {"ADS magnetic loss", kBase + "DIEL 5 4.1 1 0 0.01 0 \"Ferrite\"\n", TCheckTarget::Subst, "lost-field", D, 3, "tanm"},
  {"ADS downward thick metal", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModelDown\" 1 1 0 2 \"Default\"\nGDSLAYER M1 17\n", TCheckTarget::Subst, "lost-field", M, 0, "SonMetalType"},
  {"ADS conductors of one name", kBase + kAlu + "METAL M0 0 0 0 0 0 3 \"Alu\" 0 \"Normal\" 2 1 0 2 \"Default\"\n", TCheckTarget::Subst, "lost-field", M, 1, "sigma"},
  {"ADS hollow via", kBase + kAlu + "VIA V1 0 0 0 0 0 40 \"W\" 1 2 \"Volume\" 1 10 0 2 \"Default\" \"PadsOff\" 100 \"Wall\"\n", TCheckTarget::Subst, "lost-field", V, 0, "voltype"},

  // XML stack-up.
  {"XML stack-up without the unplaced metal", kBase + "MATERIAL \"Gold\" 0 0 0 0 5 \"Normal\" 41000000 2 0 2\n", TCheckTarget::StackXml, "lost-object", M, 0, "", nullptr, "holds placed layers only"},
  {"XML stack-up gives a sheet no height", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" 35000000 1 0 2 \"Default\"\n", TCheckTarget::StackXml, "lost-field", M, 0, "thickness", nullptr, "thickness 1 µm -> 0 µm"},
  {"XML stack-up without DXF layers", kBase + kAlu + "DXFLAYER M1 METAL1\n", TCheckTarget::StackXml, "lost-field", M, 0, "DXFLayer"},
};
// clang-format on

class CheckReadBack : public ::testing::TestWithParam<LossCase> {};

TEST_P(CheckReadBack, NamesTheObjectTheFieldAndBothValues) {
  const LossCase& c = GetParam();
  auto matl = Parse(c.file);
  if (c.edit) c.edit(*matl);
  const auto findings = CheckStackup(*matl, c.target);
  const TFinding* hit = nullptr;
  std::string all;
  for (const TFinding& f : findings) {
    all += "\n  " + SeverityName(f.severity) + " " + f.rule + ": " + f.message;
    if (f.rule != c.rule || f.kind != c.kind || f.index != c.index) continue;
    if (c.index < 0 && f.name != c.name) continue;
    if (*c.field && std::find(f.fields.begin(), f.fields.end(), c.field) == f.fields.end())
      continue;
    hit = &f;
  }
  ASSERT_NE(hit, nullptr) << "no " << c.rule << " finding; got:" << all;
  EXPECT_EQ(hit->severity, TSeverity::Warning) << hit->message;
  EXPECT_NE(hit->message.find(c.says), std::string::npos) << hit->message;
  if (c.index >= 0) ExpectNamed(*matl, *hit);
  // What a target loses is no finding of the stack-up itself.
  bool inLosses = false;
  for (const TFinding& f : TargetLosses(*matl, c.target)) inLosses |= f.message == hit->message;
  EXPECT_TRUE(inLosses);
}

INSTANTIATE_TEST_SUITE_P(Losses, CheckReadBack, ::testing::ValuesIn(kLosses),
                         [](const ::testing::TestParamInfo<LossCase>& p) {
                           std::string name;
                           for (const char* q = p.param.title; *q; ++q)
                             name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                           return name;
                         });

// Objects that are fine give no finding of those rules.
struct CleanCase {
  const char* title;
  std::string file;
  TCheckTarget target;
};

// clang-format off
const CleanCase kClean[] = {
  {"thick metal that fills its layer", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModel\" 1 5 0 2 \"Default\"\n", None},
  {"via between two metals", kBase + kAlu + kCu + Via("W", "0", "1"), None},
  {"via from TOP to a metal", kBase + kCu + Via("W", "TOP", "0"), None},
  {"metal on the numbered bottom level", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 2 \"Normal\" 1 1 0 2 \"Default\"\n", None},
  {"one layer name on a metal and its via", kBase + kAlu + Via("W", "1", "GND") + "GDSLAYER M1 17\n", None},
  {"placed, named metal as material file", kBase + kAlu + "GDSLAYER M1 17\nDXFLAYER M1 \"MET 1\"\n", TCheckTarget::Matl},
  {"blank in a layer name as material file", kBase + "METAL \"M 1\" 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" 1 1 0 2 \"Default\"\n", TCheckTarget::Matl},
  {"rough metal with its tail as material file", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"RoughMetal\" 1 1 0 2 \"Default\" 1 100 5 100 \"EdgeMeshOff\" \"Thin\" 0.5 0.25\n", TCheckTarget::Matl},
  {"ASITIC perfect conductor of no thickness", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" INF 0 0 2 \"Default\"\n", TCheckTarget::Tek},
  {"ASITIC via between two metals", kBase + kAlu + kCu + Via("W", "0", "1"), TCheckTarget::Tek},
  {"ASITIC metal on GND", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" GND \"Normal\" 1 1 0 2 \"Default\"\n", TCheckTarget::Tek},
  {"ASITIC via to a metal on the bottom plane", kBase + kAlu + "METAL M2 0 0 0 0 0 3 \"Cu\" GND \"Normal\" 1 1 0 2 \"Default\"\n" + Via("W", "1", "2"), TCheckTarget::Tek},
  {"Sonnet dielectric name with a blank", kBase + "DIEL 3 4 1 0 0 0 \"Silicon Dioxide\"\n", TCheckTarget::Son13},
  {"ADS via to the numbered bottom", kBase + "METAL Alu 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" 35000000 1 0 2 \"Default\"\n"
   "VIA W 0 0 0 0 0 40 \"W\" 1 2 \"Volume\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\"\nGDSLAYER Alu 17\nGDSLAYER W 18\n", TCheckTarget::Subst},
  // A via lands on the top face of a thick metal that fills the layer above
  // its level, or on the bottom face of one growing down through the layer below.
  {"via onto the top of a thick metal", kThin + "METAL M1 0 0 0 0 0 3 \"Cu\" 1 \"ThickMetalModel\" 58000000 2 0 2 \"Default\"\n" + Via("V", "TOP", "0"), None},
  {"via onto the bottom of a downward metal", kThin + "METAL M1 0 0 0 0 0 3 \"Cu\" 0 \"ThickMetalModelDown\" 58000000 2 0 2 \"Default\"\n" + Via("V", "1", "GND"), None},
  {"copper of 10 oz", kBase + "METAL M1 0 0 0 0 0 3 \"Cu\" 1 \"Normal\" 58000000 350 0 2 \"Default\"\n", None},
  {"Sonnet metal types and layers only", kBase + "MATERIAL \"Gold\" 0 0 0 0 5 \"Normal\" 41000000 2 0 0\n", TCheckTarget::Son13},
  {"XML stack-up of a thick metal and a via", kBase + "METAL M1 0 0 0 0 0 3 \"M1\" 1 \"ThickMetalModel\" 35000000 2 0 2 \"Default\"\n"
   "VIA V1 0 0 0 0 0 40 \"V1\" 0 1 \"Volume\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\"\n"
   "METAL M0 0 0 0 0 0 3 \"M0\" 0 \"ThickMetalModel\" 35000000 1 0 2 \"Default\"\n", TCheckTarget::StackXml},
};
// clang-format on

class CheckClean : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CheckClean, FindsNoErrorOrWarning) {
  const CleanCase& c = GetParam();
  for (const TFinding& f : CheckStackup(*Parse(c.file), c.target))
    if (f.severity != TSeverity::Info && f.rule != "subst-top-is-air")
      ADD_FAILURE() << f.rule << ": " << f.message;
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckClean, ::testing::ValuesIn(kClean),
                         [](const ::testing::TestParamInfo<CleanCase>& p) {
                           std::string name;
                           for (const char* q = p.param.title; *q; ++q)
                             name += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                           return name;
                         });

std::unique_ptr<Tmatl> Open(const std::string& rel) {
  TOpenResult r = OpenStackupFile(Data(rel), Preferences(), false);
  EXPECT_TRUE(r.fileRead) << rel;
  return std::move(r.matl);
}

TEST(CheckFixtures, TheMaterialFileExampleHasNoErrorOrWarning) {
  const auto matl = Open("matl/example.matl");
  for (TCheckTarget t : {TCheckTarget::None, TCheckTarget::Matl, TCheckTarget::Lay,
                         TCheckTarget::Lyr, TCheckTarget::Html})
    for (const TFinding& f : CheckStackup(*matl, t))
      EXPECT_EQ(f.severity, TSeverity::Info) << CheckTargetName(t) << ": " << f.message;
}

TEST(CheckFixtures, EachBrokenObjectIsNamedOnce) {
  const auto findings = CheckStackup(*Open("check/broken_objects.matl"));
  std::map<std::pair<TObjectKind, int>, int> count;
  for (const TFinding& f : findings) {
    EXPECT_EQ(f.severity, TSeverity::Error) << f.message;
    ++count[{f.kind, f.index}];
  }
  // Oxide's negative thickness, Silicon's zero permittivity, Alu on level 9,
  // W from 5 to 7 and Tungsten from 1 to 1; Air and Copper are fine.
  const std::map<std::pair<TObjectKind, int>, int> expected = {
      {{D, 1}, 1}, {{D, 2}, 1}, {{M, 0}, 1}, {{V, 0}, 1}, {{V, 1}, 1}};
  EXPECT_EQ(count, expected);
}

TEST(CheckFixtures, SavingAnImportedSonnetProjectNamesEveryLostPlacement) {
  const auto matl = Open("son/worked_example.son");
  std::vector<std::string> lost;
  for (const TFinding& f : CheckStackup(*matl, TCheckTarget::Matl))
    if (f.rule == "lost-field" && f.fields.front() == "SonLevel")
      lost.push_back(ObjectKindName(f.kind) + " " + f.name);
  EXPECT_EQ(lost, (std::vector<std::string>{"metal Copper", "metal Lossless_0", "via ViaMetal"}));
}

TEST(TargetLosses, HoldOnlyWhatTheTargetAddsToTheStackupsOwnFindings) {
  // The broken fixture's own errors are no loss of a save; the Sonnet
  // project's metal placements are, and a stack-up alone loses nothing.
  const auto broken = Open("check/broken_objects.matl");
  ASSERT_TRUE(HasErrors(CheckStackup(*broken)));
  EXPECT_TRUE(TargetLosses(*broken, TCheckTarget::Matl).empty());
  EXPECT_TRUE(TargetLosses(*broken, TCheckTarget::None).empty());
  const auto son = Open("son/worked_example.son");
  std::vector<std::string> lost;
  for (const TFinding& f : TargetLosses(*son, TCheckTarget::Matl)) {
    EXPECT_NE(f.severity, TSeverity::Info);
    lost.push_back(f.rule + " " + f.name);
  }
  EXPECT_EQ(lost, (std::vector<std::string>{"lost-field Copper", "lost-field Lossless_0",
                                            "lost-field ViaMetal"}));
  // A layer map with nothing mapped is refused by the export, not asked about.
  const auto unmapped = Parse(kBase + kAlu);
  auto rules = [](const std::vector<TFinding>& findings) {
    std::vector<std::string> r;
    for (const TFinding& f : findings) r.push_back(f.rule);
    return r;
  };
  ASSERT_EQ(rules(CheckStackup(*unmapped, TCheckTarget::Lay)),
            std::vector<std::string>{"map-nothing-mapped"});
  EXPECT_TRUE(TargetLosses(*unmapped, TCheckTarget::Lay).empty());
}

TEST(CheckTargets, NamesRoundTrip) {
  for (const char* name :
       {"matl", "son13", "son12", "lay", "lyr", "html", "gym", "tek", "subst", "stackxml"}) {
    TCheckTarget t = TCheckTarget::None;
    ASSERT_TRUE(CheckTargetByName(name, t)) << name;
    EXPECT_EQ(CheckTargetName(t), name);
  }
  TCheckTarget t = TCheckTarget::None;
  EXPECT_FALSE(CheckTargetByName("son", t));
  EXPECT_FALSE(CheckTargetByName("", t));
}

TEST(LossSummary, ShowsAFewFindingsThenHowManyMore) {
  std::vector<TFinding> findings;
  for (int i = 0; i < 8; ++i)
    findings.push_back({i < 2 ? TSeverity::Error : TSeverity::Warning, M, i, "m", "r",
                        "message " + std::to_string(i)});
  findings.push_back({TSeverity::Info, S, -1, "", "r", "not a loss"});
  EXPECT_EQ(FormatLossSummary(findings, 3),
            "error: message 0\nerror: message 1\nwarning: message 2\nand 5 more.");
  EXPECT_EQ(FormatLossSummary(std::vector<TFinding>(findings.begin(), findings.begin() + 2)),
            "error: message 0\nerror: message 1");
  EXPECT_EQ(FormatLossSummary({findings.back()}), "");
}

}  // namespace
