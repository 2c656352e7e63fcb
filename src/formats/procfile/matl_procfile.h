// Reading the deposition steps of a Cadence Assura procfile: substrate,
// dielectric and metal steps with their thicknesses (micrometres).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model/matl.h"

// "step <n> substrate <name> <thickness> <eps_r>"
std::unique_ptr<TDielectric> CreateDielectricFromProcfileSubstrateString(std::string_view aLine);
// "step <n> dielectric <kind> <name> <thickness> <eps_r>"
std::unique_ptr<TDielectric> CreateDielectricFromProcfileDielectricString(std::string_view aLine);
// "step <n> metal <name> <thickness>"
std::unique_ptr<TMetal> CreateMetalFromProcfileString(std::string_view aLine);

// Handles one deposition step. The file is read from its last line to its
// first, so each dielectric is appended below those read before, and a metal
// lies on the bottom of the lowest dielectric read so far (which grows by the
// metal's thickness). A substrate step discards a lowest layer made by step
// "1" and says so in errors. Never throws.
void ParseProcfileString(Tmatl& matl, std::string_view aString, std::string& errors);
