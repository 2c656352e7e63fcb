// The command line's picture module: Qt painting behind a plain C entry point,
// loaded with dlopen by the commands that draw.
#include "cli/RenderModule.h"
#include "paint/RenderFile.h"

namespace {

bool RenderStackup(Tmatl& matl, int width, int height, const Preferences& prefs,
                   const std::string& outPath, std::string& error) {
  TRenderRequest request;
  request.width = width;
  request.height = height;
  request.prefs = prefs;
  request.outPath = outPath;
  return RenderStackupToFile(matl, request, error);
}

const TRenderModule kModule = {kRenderModuleVersion, &RenderStackup, &WriteHtmlAsPdf};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TRenderModule* plystack_render_module() {
  return &kModule;
}
