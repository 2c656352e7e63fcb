// ADS 2011 substrate and material database export.
#pragma once

#include <string>
#include <vector>

#include "import/ImportMemo.h"
#include "model/matl.h"

// The substrate document of the stack-up: its lines replace `lines`. Every
// material name written gets the suffix (for example "_chip").
void WriteADS2011Substrate(const Tmatl& matl, std::vector<std::string>& lines,
                           const std::string& suffix);

// The material database: the one at dbPath when that file exists (entries of
// the stack-up's materials, found by name, are updated in place and everything
// else is kept), otherwise a new one, with the stack-up's dielectrics,
// semiconductors, metals and vias. Its lines replace `lines`. Throws EXMLError
// (a std::runtime_error) when the existing database cannot be read or is not
// well-formed XML; `lines` is then unchanged.
void WriteADS2011Materials(const Tmatl& matl, std::vector<std::string>& lines,
                           const std::string& dbPath, const std::string& suffix);

// The whole ADS 2011 export for the file name chosen by the user: writes the
// ".subst" file, backs up an existing "materials.matdb" beside it to
// "materials.matdb.bak", merges the stack-up's materials into the database and
// writes it. memo.lines holds the database text afterwards; both files are
// saved in memo.encoding. Returns the path of the database. Throws
// std::runtime_error with a readable message on failure. The existing database
// is read before anything is written, so one that is not well-formed XML stops
// the export with no file touched.
std::string ExportADS2011(const Tmatl& matl, const std::string& fileName, TImportMemo& memo);
