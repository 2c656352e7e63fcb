// ADS 2011 substrate and material database export.
#pragma once

#include <string>

#include "import/ImportMemo.h"
#include "model/matl.h"

// The whole ADS 2011 export for the file name chosen by the user: writes the
// ".subst" file, backs up an existing "materials.matdb" beside it to
// "materials.matdb.bak", merges the stack-up's materials into the database and
// writes it. memo.lines holds the database text afterwards. Returns the path of
// the database. Throws std::runtime_error with a readable message on failure.
std::string ExportADS2011(const Tmatl& matl, const std::string& fileName, TImportMemo& memo);
