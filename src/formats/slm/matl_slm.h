// Reading an ADS 2009 substrate (*.slm): one record a line for every substrate
// and conductor layer with absolute vertical positions in metres. The
// per-line constructors build the objects; SetMomentumLayers then places the
// metals and vias on levels and decides their metal models.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/matl.h"

// A substrate record ("SUB ..."). An open layer (token 9 "-1") gets
// FreeSpaceHeight as thickness.
std::unique_ptr<TDielectric> CreateDielectricFromSLMString(std::string_view aLine,
                                                           double FreeSpaceHeight);
// A conductor record of kind "2" (metal) or "4" (via).
std::unique_ptr<TMetal> CreateMetalFromSLMString(std::string_view aLine);
std::unique_ptr<TVia> CreateViaFromSLMString(std::string_view aLine);

// Classifies one line and appends the object it describes; other lines, and
// lines whose conversion fails, are skipped. Never throws.
void ParseSLMString(Tmatl& matl, std::string_view aString);

// What a record holds that the constructors cannot read as the file means
// it (a unit code, conductor type or loss type outside the known ones), and
// what was read instead; empty when nothing. Never throws.
std::string SLMRecordWarning(std::string_view aLine);

// After all lines are read: assigns the levels of vias and metals from their
// positions, makes metals that share a level thin, and turns expanding metals
// into thick metals (growing the layer above or inserting a layer below).
// errors receives the report (empty when no metal was made thin); thin, when
// given, receives the metals made thin in the order the report names them.
void SetMomentumLayers(Tmatl& matl, std::string& errors,
                       std::vector<const TMetal*>* thin = nullptr);
