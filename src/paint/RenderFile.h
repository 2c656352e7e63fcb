// Rendering the cross-section of a stack-up into a PNG or SVG file.
#pragma once

#include <string>

#include "model/matl.h"
#include "prefs/Preferences.h"

struct TRenderRequest {
  int width = 850;
  int height = 1000;
  // DisplayMode, MinDisplayHeight, MaxDisplayHeight and MetalLoss are used.
  Preferences prefs;
  std::string outPath;  // ".svg" gives SVG, anything else PNG
};

// Draws matl (its display settings and derived data are recomputed) and
// writes the picture. False with a message in error when it cannot.
bool RenderStackupToFile(Tmatl& matl, const TRenderRequest& request, std::string& error);
