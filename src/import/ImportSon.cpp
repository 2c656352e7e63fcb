#include "import/ImportSon.h"

// Placeholder until this reader lands.
std::string ImportSonFile(const std::string&, Tmatl&, TImportMemo&) { return "This format cannot be read yet."; }
