#include "import/ImportSubst.h"

// Placeholder until this reader lands.
std::string ImportSubstFile(const std::string&, Tmatl&, TImportMemo&) { return "This format cannot be read yet."; }
