// The twelve user preferences with their defaults. The editor persists them;
// the drawing, the writers and the Assura reader read them.
#pragma once

#include <string>

#include "model/DisplayMode.h"

// What a metal's label in the cross-section shows as its loss; the numbers
// are the ones the settings store (and the list position in the settings).
enum class TMetalLoss { Conductivity = 0, Resistance = 1 };

// The loss a stored number names; fallback for any other number.
inline TMetalLoss MetalLossFromNumber(int number, TMetalLoss fallback) {
  return number == 0 || number == 1 ? static_cast<TMetalLoss>(number) : fallback;
}
inline int MetalLossNumber(TMetalLoss loss) { return static_cast<int>(loss); }

struct Preferences {
  double MinDisplayHeight = 0.01;  // semi-proportional mode: thinnest drawn layer
  double MaxDisplayHeight = 5.0;   // semi-proportional mode: thickest drawn layer
  TDisplayMode DisplayMode = TDisplayMode::Fixed;
  TMetalLoss MetalLoss = TMetalLoss::Resistance;
  std::string CellSizeX = "1";  // Sonnet cell size in x, um (kept as typed)
  std::string CellSizeY = "1";
  std::string NumCellsX = "256";  // cells of the simulation box in x
  std::string NumCellsY = "256";
  double AssuraSubstrateThickness = 300.0;  // um
  double AssuraSubstrateEpsilon = 11.9;
  double AssuraSubstrateConductivity = 10.0;  // S/m
  double AssuraViaConductivity = 3.72e7;      // S/m
};
