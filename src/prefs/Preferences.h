// The twelve user preferences with their defaults. The editor persists them;
// the drawing, the writers and the Assura reader read them.
#pragma once

#include <string>

struct Preferences {
  double MinDisplayHeight = 0.01;  // semi-proportional mode: thinnest drawn layer
  double MaxDisplayHeight = 5.0;   // semi-proportional mode: thickest drawn layer
  int DisplayMode = 1;             // 1 fixed, 2 proportional, 3 semi-proportional
  int MetalLoss = 1;               // 0 "Conductivity", 1 "Resistance"
  std::string CellSizeX = "1";     // Sonnet cell size in x, um (kept as typed)
  std::string CellSizeY = "1";
  std::string NumCellsX = "256";  // cells of the simulation box in x
  std::string NumCellsY = "256";
  double AssuraSubstrateThickness = 300.0;  // um
  double AssuraSubstrateEpsilon = 11.9;
  double AssuraSubstrateConductivity = 10.0;  // S/m
  double AssuraViaConductivity = 3.72e7;      // S/m
};
