// What a target that holds a conductor only as a conductivity (and perhaps a
// sheet resistance) writes for a metal or via of any model, so that a
// resistor or a superconductor is not written as an insulator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/matl.h"

struct TConductorEquivalent {
  // The conductivity to write (S/m); kInfiniteSigma for a lossless one.
  double sigma = 0;
  // The sheet resistance (ohm per square) of a metal given by one: a
  // resistor, Rdc/Rrf, or a general (superconducting) metal with a DC
  // resistance. Targets with a sheet-resistance form write this.
  std::optional<double> sheetResistance;
  // The thickness (µm) a conductivity-only target writes: the object's own,
  // or 1 when a sheet resistance has to be given by a conductivity and the
  // object has no thickness.
  double thickness = 0;
  // What the written value stands for, when it is not the object's own
  // conductivity ("a conductivity of 1e+06 S/m, the sheet resistance 1 ohm/sq
  // at 1 um"); empty otherwise.
  std::string became;
  // Values no conductivity can stand for ("kinetic inductance 0.5 pH/sq").
  std::vector<std::string> lost;
};

TConductorEquivalent ConductorEquivalent(const TMetal& metal);
TConductorEquivalent ConductorEquivalent(const TVia& via);
