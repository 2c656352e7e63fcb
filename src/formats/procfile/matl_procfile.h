// Reading the deposition steps of a Cadence Assura procfile: substrate,
// dielectric and metal steps with their thicknesses (micrometres).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/ReadResult.h"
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
// The same, adding its finding to report. line is the input line of aString;
// layerLines, when given and as long as the dielectric list, holds the input
// line of each dielectric and is kept so: the finding about a discarded
// layer gives that layer's line.
void ParseProcfileString(Tmatl& matl, std::string_view aString, TReadReport& report, int line,
                         std::vector<int>* layerLines);
