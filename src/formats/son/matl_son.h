// Reading the stack-up part of a Sonnet project (*.son): the length unit, the
// metal types, the dielectric layers of the box, and from the polygons which
// metal type is used on which level and which via type joins which levels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/common/ReadResult.h"
#include "formats/son/son_variables.h"
#include "model/matl.h"

// Micrometres per project length unit, compared without regard to case: MIL,
// UM, MM, CM, IN, FT, M and NM, their plurals ("mils") and their long
// spellings ("microns", "inches", "feet"). Empty for a unit not known.
std::optional<double> SonLengthUnit(std::string_view unit);
// The same with 1.0 (micrometres) for a unit not known.
double SonScaleFactorOfUnit(std::string_view unit);

// A number field of a metal type or a box layer.
enum class TSonField {
  Thickness,
  Erel,
  Mrel,
  Tane,
  Tanm,
  Sigma,
  CurrentRatio,
  Rdc,
  Rrf,
  Xdc,
  Ls,
  TopRough,
  BotRough,
  FillFactor
};
// The field as a finding names it ("thickness", "permittivity", ...).
const char* SonFieldName(TSonField field);

// Where a line lies: its number when known, else the offset of its start.
struct TSonPlace {
  int line = 0;
  std::uint64_t offset = 0;
  bool counted = true;  // line holds the number
};

// A number field that holds a variable's name or an expression instead of a
// number. Its object is the box layer, or every metal or via of the metal
// type (the clones a polygon makes of it on other levels included).
struct TSonFieldRef {
  TDielectric* dielectric = nullptr;  // the layer; null for a metal type
  int typeIndex = -1;                 // the metal type's index
  bool via = false;                   // the metal type is a via type
  TSonField field = TSonField::Thickness;
  bool length = false;  // a length, in the project's length unit of its line
  double scale = 1.0;   // micrometres per that unit
  std::string object;   // the object as findings name it: Dielectric "Air"
  std::string text;     // the field as written
  TSonPlace place;      // its line
};

// What reading a project keeps besides the stack-up: its variables, the
// fields that name them (resolved once the whole project is read, as the
// variables follow the box layers) and where findings go.
struct TSonProject {
  TSonVariables variables;
  std::vector<TSonFieldRef> fields;
  TReadReport* report = nullptr;  // no findings are kept without one
  // Where the line being read is, cheaply (a reader that counts its lines
  // only when a finding needs one gives a place to count to), and the line
  // number of such a place. Without them findings have no line.
  std::function<TSonPlace()> place;
  std::function<int(const TSonPlace&)> lineOf;
  bool failed = false;  // an error was found

  TSonPlace Place() const { return place ? place() : TSonPlace{}; }
  int LineOf(const TSonPlace& at) const { return lineOf ? lineOf(at) : at.line; }
  int Line() const { return LineOf(Place()); }
  void Add(TDiagnosticSeverity severity, int at, std::string text);
};

// "DIEL" followed by a box layer line: thickness, eps_r, mu_r, tan d, tan m,
// conductivity, one skipped number, quoted name, and for an anisotropic
// layer "A" and the five values in z, which the stack-up cannot hold (with a
// project, a warning names them). With a project, a number field that is no
// number becomes one of project->fields.
std::unique_ptr<TDielectric> CreateDielectricFromSONString(std::string_view aLine,
                                                           double sonScaleFactor,
                                                           TSonProject* project = nullptr);
// A "MET" metal type line; theIndex becomes son_index.
std::unique_ptr<TMetal> CreateMetalFromSONString(std::string_view aLine, int theIndex,
                                                 double sonScaleFactor,
                                                 TSonProject* project = nullptr);
std::unique_ptr<TVia> CreateViaFromSONString(std::string_view aLine, int theIndex,
                                             double sonScaleFactor, TSonProject* project = nullptr);

// Handles one "MET", "DIEL" or "LNG" line, and with a project also "VALVAR"
// (a variable) and "TMET" or "BMET" (a box cover, which the stack-up does not
// hold: a warning says so when it differs from the cover a Sonnet export
// writes); anything else has no effect. A metal type named like a via, or of
// a volume, surface or array kind, becomes a via. A length unit not known is
// taken as micrometres, with a warning when there is a project. Never throws.
void ParseSONString(Tmatl& matl, std::string_view aString, TSonProject* project = nullptr);

// Gives every field of project.fields its value: the text evaluated with the
// project's variables, a length scaled by the unit of its line. A field
// that cannot be evaluated, or that uses a variable of another quantity, is
// an error naming the object and the text (and sets project.failed).
void ResolveSonFields(Tmatl& matl, TSonProject& project);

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
