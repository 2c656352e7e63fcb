// The picture output of the command line (PNG, SVG, PDF) needs Qt's painting
// libraries. They live in a module of their own, loaded only by the commands
// that draw, so that reading and converting files starts without loading Qt.
#pragma once

#include <string>

#include "model/matl.h"
#include "prefs/Preferences.h"

// What the module offers; the entry point plystack_render_module() returns it.
// The module is built with the command line from the same sources, so the
// types passed are the same.
struct TRenderModule {
  int version;  // kRenderModuleVersion of the build that made it
  // Draws the stack-up's cross-section into outPath (PNG, SVG or PDF by its
  // extension). False with a message in error when it cannot.
  bool (*renderStackup)(Tmatl& matl, int width, int height, const Preferences& prefs,
                        const std::string& outPath, std::string& error);
  // Lays out an HTML page on A4 pages and writes them as a PDF file.
  bool (*writeHtmlAsPdf)(const std::string& html, const std::string& title,
                         const std::string& outPath, std::string& error);
};

inline constexpr int kRenderModuleVersion = 1;
inline constexpr const char* kRenderModuleEntry = "plystack_render_module";

// The module of this installation: the file beside the running program (a
// build folder) or in the installation's library folder. Loaded once; null
// with the reason in error when it is not there or does not fit. The paths
// come only from the running program's own location.
const TRenderModule* LoadRenderModule(std::string& error);
