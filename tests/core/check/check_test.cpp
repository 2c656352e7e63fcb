// Checks of a stack-up and of what each save or export kind cannot hold: one
// row per rule with the smallest stack-up that shows it, plus the fixtures.
#include "check/Check.h"

#include <gtest/gtest.h>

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
  {"permittivity below one", "DIEL 3 0.5 1 0 0 0 \"Ox\"\n", None, "dielectric-permittivity-below-one", W, D, 0},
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

  // Material file.
  {"placed metal without layer name", kBase + kAlu, TCheckTarget::Matl, "matl-level-lost", W, M, 0,
   [](Tmatl& m) { m.MetalList[0]->LayerName.clear(); }},
  {"named metal without level", kBase + kAlu, TCheckTarget::Matl, "matl-layer-name-lost", W, M, 0,
   [](Tmatl& m) { m.MetalList[0]->SonLevel.clear(); }},
  {"placed via without layer name", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Matl, "matl-level-lost", W, V, 0,
   [](Tmatl& m) { m.ViaList[0]->LayerName.clear(); }},
  {"named via with one level", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Matl, "matl-layer-name-lost", W, V, 0,
   [](Tmatl& m) { m.ViaList[0]->SonLevel.clear(); }},
  {"double quote in a metal name", kBase + kAlu, TCheckTarget::Matl, "matl-field-lost", W, M, 0,
   [](Tmatl& m) { m.MetalList[0]->MetalName = "Al\"u"; }},
  {"metal and via of one layer name, two GDSII layers", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Matl, "matl-field-lost", W, M, 0,
   [](Tmatl& m) { m.ViaList[0]->LayerName = "M1"; m.MetalList[0]->GDSLayer = "17"; m.ViaList[0]->GDSLayer = "18"; },
   "GDSLayer \"17\" reads back as \"18\". Its layout layer name is shared"},
  {"one layer name, two GDSII layers", kBase + kAlu + "METAL M1 0 0 0 0 0 3 \"Cu\" 0 \"Normal\" 1 1 0 2 \"Default\"\n", TCheckTarget::Matl, "matl-field-lost", W, M, 0,
   [](Tmatl& m) { m.MetalList[0]->GDSLayer = "17"; m.MetalList[1]->GDSLayer = "18"; }},
  {"fill type of a material definition", kBase + "MATERIAL \"Gold\" 0 0 0 0 5 \"Normal\" 41000000 2 0 2\n", TCheckTarget::Matl, "matl-field-lost", W, M, 0,
   [](Tmatl& m) { m.MetalList[0]->filltype = "Conformal"; }},

  // Sonnet projects.
  {"general metal model", kBase + "MATERIAL \"G\" 0 0 0 0 5 \"General\" 1 2 0 2\n", TCheckTarget::Son13, "son-metal-model-dropped", W, M, 0},
  {"rough metal in Sonnet 12", kBase + "MATERIAL \"R\" 0 0 0 0 5 \"RoughMetal\" 1 2 0 2 \"Thin\" 1 1\n", TCheckTarget::Son12, "son-metal-model-dropped", W, M, 0},
  {"rough metal without cross-section", kBase + "MATERIAL \"R\" 0 0 0 0 5 \"RoughMetal\" 1 2 0 2\n", TCheckTarget::Son13, "son-rough-without-cross-section", E, M, 0},
  {"thick metal of five sheets", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModel\" 1 1 0 5 \"Default\"\n", TCheckTarget::Son13, "son-sheets", W, M, 0},
  {"via in Sonnet 12", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Son12, "son12-via-as-metal", W, V, 0},
  {"surface via in Sonnet 13", kBase + kAlu + Via("W", "1", "GND", "Surface"), TCheckTarget::Son13, "son-via-model-dropped", W, V, 0},
  {"volume via of no kind", kBase + kAlu + "VIA V1 0 0 0 0 0 40 \"W\" 1 GND \"Volume\" 1 10 0 2 \"Default\"\n", TCheckTarget::Son13, "son-via-volume-kind", W, V, 0},
  {"dielectric name with a double quote", kBase, TCheckTarget::Son13, "son-dielectric-name", W, D, 1,
   [](Tmatl& m) { m.DielectricList[1]->name = "Ox\"ide"; }, "Sonnet reads only \"Ox\""},
  {"two metal types of one name", kBase + kAlu + "METAL M0 0 0 0 0 0 3 \"Alu\" 0 \"Normal\" 2 1 0 2 \"Default\"\n", TCheckTarget::Son13, "son-type-name-clash", W, M, 1},
  {"double quote in a Sonnet name", kBase + kAlu, TCheckTarget::Son13, "name-quote", E, M, 0,
   [](Tmatl& m) { m.MetalList[0]->MetalName = "Al\"u"; }},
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

  // ADS 2011.
  {"ADS with one layer", "DIEL 5 4.1 1 0 0 0 \"Oxide\"\n", TCheckTarget::Subst, "subst-too-few-layers", E, S, -1},
  {"ADS metal without level", kBase + "MATERIAL \"Gold\" 0 0 0 0 5 \"Normal\" 41000000 2 0 2\n", TCheckTarget::Subst, "subst-misplaced", E, M, 0, nullptr, "interface 4"},
  {"ADS via to GND", kBase + kAlu + Via("W", "1", "GND"), TCheckTarget::Subst, "subst-misplaced", E, V, 0},
  {"ADS metal on TOP over air", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" TOP \"Normal\" 1 1 0 2 \"Default\"\n", TCheckTarget::Subst, "subst-misplaced", E, M, 0},
  {"ADS covers a dielectric top", "DIEL 5 4.1 1 0 0 0 \"Oxide\"\nDIEL 200 11.9 1 0 0 0 \"Si\"\n", TCheckTarget::Subst, "subst-top-cover", W, D, 0},
  {"ADS replaces a top of air", kBase, TCheckTarget::Subst, "subst-top-is-air", I, D, 0},
  {"ADS opens a bottom of air", "DIEL 5 4.1 1 0 0 0 \"Oxide\"\nDIEL 200 1 1 0 0 0 \"Air\"\n", TCheckTarget::Subst, "subst-bottom-open", I, D, 1},
  {"ADS magnetic loss", kBase + "DIEL 5 4.1 1 0 0.01 0 \"Ferrite\"\n", TCheckTarget::Subst, "subst-dielectric-fields", W, D, 3},
  {"ADS downward thick metal", kBase + "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModelDown\" 1 1 0 2 \"Default\"\nGDSLAYER M1 17\n", TCheckTarget::Subst, "subst-sheet", W, M, 0},
  {"ADS metal without GDSII layer", kBase + kAlu, TCheckTarget::Subst, "subst-gds-layer", W, M, 0},
  {"ADS conductors of one name", kBase + kAlu + "METAL M0 0 0 0 0 0 3 \"Alu\" 0 \"Normal\" 2 1 0 2 \"Default\"\n", TCheckTarget::Subst, "subst-name-clash", W, M, 1},
  {"ADS hollow via", kBase + kAlu + "VIA V1 0 0 0 0 0 40 \"W\" 1 2 \"Volume\" 1 10 0 2 \"Default\" \"PadsOff\" 100 \"Wall\"\n", TCheckTarget::Subst, "subst-via-model", W, V, 0},
};
// clang-format on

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
  if (c.kind != TObjectKind::Stackup) {
    const auto i = static_cast<size_t>(c.index);
    EXPECT_EQ(hit->name, c.kind == D   ? matl->DielectricList[i]->name
                         : c.kind == M ? matl->MetalList[i]->MetalName
                                       : matl->ViaList[i]->MetalName);
    std::string lower = hit->message;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find(ObjectKindName(c.kind) + " \""), std::string::npos) << hit->message;
    EXPECT_NE(hit->message.find("(row " + std::to_string(c.index + 1) + ")"), std::string::npos)
        << hit->message;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckRule, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<RuleCase>& p) {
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
  {"ADS via to the numbered bottom", kBase + kAlu + Via("W", "1", "2") + "GDSLAYER M1 17\nGDSLAYER V_W 18\n", TCheckTarget::Subst},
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
  for (TCheckTarget t : {TCheckTarget::None, TCheckTarget::Matl, TCheckTarget::Son13,
                         TCheckTarget::Lay, TCheckTarget::Lyr, TCheckTarget::Html})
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
    if (f.rule == "matl-level-lost") lost.push_back(ObjectKindName(f.kind) + " " + f.name);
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
  EXPECT_EQ(lost, (std::vector<std::string>{"matl-level-lost Copper", "matl-level-lost Lossless_0",
                                            "matl-level-lost ViaMetal"}));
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
  for (const char* name : {"matl", "son13", "son12", "lay", "lyr", "html", "gym", "tek", "subst"}) {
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
