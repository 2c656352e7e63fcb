// Copies the display mode of the preferences into a stack-up, with the drawing
// clamps that SetDependencies uses: fixed mode draws every layer 1 unit high,
// proportional mode draws true heights, semi-proportional mode clamps to the
// preferences' limits.
#pragma once

#include "model/matl.h"
#include "prefs/Preferences.h"

inline void SetDisplaySettings(Tmatl& matl, const Preferences& prefs) {
  matl.DisplayMode = prefs.DisplayMode;
  switch (prefs.DisplayMode) {
    case TDisplayMode::Fixed:
      matl.MinDisplayThick = 1.0;
      matl.MaxDisplayThick = 1.0;
      break;
    case TDisplayMode::Proportional:
      matl.MinDisplayThick = 0;
      matl.MaxDisplayThick = 1e20;
      break;
    case TDisplayMode::SemiProportional:
      matl.MinDisplayThick = prefs.MinDisplayHeight;
      matl.MaxDisplayThick = prefs.MaxDisplayHeight;
      break;
  }
}
