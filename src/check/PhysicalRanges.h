// The physical ranges of a stack-up's values: the one rule for a usable
// permittivity, and the bounds beyond which a value is almost surely a typo
// or a unit slip (mil for µm, m for µm) rather than a real material.
//
// Header only and free of any other part of the program, so that a reader can
// apply the same rule as the check.
#pragma once

#include <cmath>

namespace physical {

// A relative permittivity is a finite number of at least 1 (vacuum): a
// value below it (0.5, 1e-320, 0, negative), NaN or an infinity describes no
// material the simulators accept.
inline bool UsablePermittivity(double erel) { return std::isfinite(erel) && erel >= 1; }

// Metal (and via wall) thickness in µm. The heaviest copper of power boards
// (10 oz) is 350 µm; above 1 mm a metal is no layer of a planar stack-up
// (1331 mil typed for 1.331 mil gives 33.8 mm). Below 1 nm no deposited
// film is continuous: a non-zero value that small is a unit slip (a
// thickness in metres, 35e-6). A thickness of 0 is a sheet and is fine.
constexpr double kMaxMetalThickness = 1000;
constexpr double kMinMetalThickness = 1e-3;

// Dielectric thickness in µm. Stack-ups reach from gate oxides of about a
// nanometre to air boxes of some centimetres; below 0.1 nm (less than an
// atom) or above 10 cm the value is a slip.
constexpr double kMinDielectricThickness = 1e-4;
constexpr double kMaxDielectricThickness = 1e5;

// Conductivity of a metal or via in S/m. Silver, the best conductor at room
// temperature, has 6.3e7; cryogenic copper reaches some 1e9. Between 1e10 and
// the perfect-conductor limit (1e19) a value is a slip, not a lossless metal.
// A conductor below 1 S/m conducts less than doped silicon does.
constexpr double kMaxConductorSigma = 1e10;
constexpr double kMinConductorSigma = 1;

// Conductivity of a dielectric in S/m: the most heavily doped silicon has
// about 1e5; above 1e6 the layer is a metal.
constexpr double kMaxDielectricSigma = 1e6;

// Relative permittivity: the highest-permittivity ceramics used in circuits
// reach some thousands; above 1e4 the value is a slip.
constexpr double kMaxPermittivity = 1e4;

// Loss tangents: the lossiest substrates have about 0.1; above 1 a material
// loses more than it stores, which is a conductor, not a dielectric.
constexpr double kMaxLossTangent = 1;

}  // namespace physical
