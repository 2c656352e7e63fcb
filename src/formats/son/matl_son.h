// Reading the stack-up part of a Sonnet project (*.son): the length unit, the
// metal types, the dielectric layers of the box, and from the polygons which
// metal type is used on which level and which via type joins which levels.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/matl.h"

// Micrometres per project length unit ("MIL", "UM", "MM", "CM", "IN", "M",
// "NM"); anything else is taken as micrometres.
double SonScaleFactorOfUnit(std::string_view unit);

// "DIEL" followed by a box layer line: thickness, eps_r, mu_r, tan d, tan m,
// conductivity, one skipped number, quoted name.
std::unique_ptr<TDielectric> CreateDielectricFromSONString(std::string_view aLine,
                                                           double sonScaleFactor);
// A "MET" metal type line; theIndex becomes son_index.
std::unique_ptr<TMetal> CreateMetalFromSONString(std::string_view aLine, int theIndex,
                                                 double sonScaleFactor);
std::unique_ptr<TVia> CreateViaFromSONString(std::string_view aLine, int theIndex,
                                             double sonScaleFactor);

// Handles one "MET", "DIEL" or "LNG" line; anything else has no effect.
// A metal type named like a via, or of a volume, surface or array kind,
// becomes a via. Never throws.
void ParseSONString(Tmatl& matl, std::string_view aString);

// Where the objects of each metal type are and which bindings exist, so that
// binding a polygon costs no scan of the lists. It takes in the objects
// appended since its last use by itself, so one index serves a whole import
// as long as the lists change only by appending and through MapMetal and
// MapVia.
struct TSonMapIndex {
  std::size_t metalsSeen = 0, viasSeen = 0;
  std::unordered_map<std::string, int> metalBindings;  // (type, level) -> metals
  std::unordered_map<std::string, int> viaBindings;    // (type, level, to level) -> vias
  std::unordered_map<int, std::size_t> firstMetal, lastMetal, firstVia;  // type -> position
};

// Records that metal type SonIndex is used on level SonLevel: the first level
// binds the type itself, every further level a clone named "<name>_<level>".
// Index -1 is the project's lossless metal.
void MapMetal(Tmatl& matl, int SonIndex, std::string_view SonLevel);
void MapMetal(Tmatl& matl, int SonIndex, std::string_view SonLevel, TSonMapIndex& index);

// Records that via type SonIndex joins SonLevel and SonToLevel. A planar
// metal type used as a via gives a new via with that metal's values.
void MapVia(Tmatl& matl, int SonIndex, std::string_view SonLevel, std::string_view SonToLevel);
void MapVia(Tmatl& matl, int SonIndex, std::string_view SonLevel, std::string_view SonToLevel,
            TSonMapIndex& index);
