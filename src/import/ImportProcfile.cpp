#include "import/ImportProcfile.h"

// Placeholder until this reader lands.
std::string ImportProcfile(const std::string&, Tmatl&, TImportMemo&, const Preferences&,
                           std::string&) {
  return "This format cannot be read yet.";
}
