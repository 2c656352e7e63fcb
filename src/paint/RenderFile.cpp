#include "paint/RenderFile.h"

// Placeholder until the painter lands.
bool RenderStackupToFile(Tmatl&, const TRenderRequest&, std::string& error) {
  error = "Rendering is not available yet.";
  return false;
}
