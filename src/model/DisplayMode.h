// How the cross-section gives each dielectric layer its drawn height. The
// numbers are the ones the settings store.
#pragma once

enum class TDisplayMode {
  Fixed = 1,             // every layer one unit high
  Proportional = 2,      // true heights
  SemiProportional = 3,  // true heights clamped to the preferences' limits
};

// The mode a stored number names; fallback for any other number.
inline TDisplayMode DisplayModeFromNumber(int number, TDisplayMode fallback) {
  return number >= 1 && number <= 3 ? static_cast<TDisplayMode>(number) : fallback;
}
inline int DisplayModeNumber(TDisplayMode mode) { return static_cast<int>(mode); }
