// Rendering the cross-section of a stack-up into a PNG, SVG or PDF file, and
// printing an HTML page to PDF.
#pragma once

#include <string>

#include "model/matl.h"
#include "prefs/Preferences.h"

enum class TPictureFormat { FromPath, Png, Svg, Pdf };

// ".svg" gives SVG, ".pdf" PDF (either case), anything else PNG.
TPictureFormat PictureFormatFromPath(const std::string& path);

struct TRenderRequest {
  int width = 850;
  int height = 1000;
  // DisplayMode, MinDisplayHeight, MaxDisplayHeight and MetalLoss are used.
  Preferences prefs;
  std::string outPath;
  // FromPath: chosen by outPath's extension (PictureFormatFromPath).
  TPictureFormat format = TPictureFormat::FromPath;
};

// Draws matl (its display settings and derived data are recomputed) and
// writes the picture. False with a message in error when it cannot.
bool RenderStackupToFile(Tmatl& matl, const TRenderRequest& request, std::string& error);

// Lays out the HTML page (Qt's rich-text subset) on A4 pages and writes them
// as a PDF file, saved atomically. False with a message in error when it
// cannot.
bool WriteHtmlAsPdf(const std::string& html, const std::string& title, const std::string& outPath,
                    std::string& error);
