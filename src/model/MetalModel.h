// The metal models and via kinds as the code decides on them. A metal or via
// keeps the type text its file holds (SonMetalType), so a type this program
// does not know is written back unchanged; every decision on the type goes
// through MetalModelOf instead of comparing texts.
#pragma once

#include <string_view>

enum class TMetalModel {
  Normal,     // "Normal"
  Thick,      // "ThickMetalModel"
  ThickUp,    // "ThickMetalModelUp" (ADS 2009 intermediate)
  ThickDown,  // "ThickMetalModelDown" (ADS 2009 intermediate)
  Resistor,   // "Resistor"
  RdcRrf,     // "Rdc/Rrf"
  Sense,      // "SenseMetal"
  Rough,      // "RoughMetal"
  General,    // "General"
  Volume,     // "Volume" (vias)
  Surface,    // "Surface" (vias)
  Array,      // "Array" (vias)
  Other       // any other text, empty included
};

// The model a type text names (compared exactly); Other for anything else.
TMetalModel MetalModelOf(std::string_view text);
// The text of a model as files and tables show it; empty for Other.
std::string_view MetalModelText(TMetalModel model);

// A thick metal of any direction.
inline bool IsThickModel(TMetalModel model) {
  return model == TMetalModel::Thick || model == TMetalModel::ThickUp ||
         model == TMetalModel::ThickDown;
}
