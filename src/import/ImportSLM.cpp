#include "import/ImportSLM.h"

// Placeholder until this reader lands.
std::string ImportSLMFile(const std::string&, Tmatl&, TImportMemo&) { return "This format cannot be read yet."; }
