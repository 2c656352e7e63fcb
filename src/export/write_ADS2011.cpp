#include "export/write_ADS2011.h"

#include <stdexcept>

// Placeholder until the ADS 2011 writer lands.
std::string ExportADS2011(const Tmatl&, const std::string&, TImportMemo&) {
  throw std::runtime_error("This export is not available yet.");
}
