#pragma once

#include <string>

#include "import/ImportMemo.h"
#include "model/matl.h"
#include "prefs/Preferences.h"

// Reads an Assura procfile (with p2lvsfile and lvsfile beside it) into matl and
// returns the report. documentFileName may be changed to the process name.
std::string ImportProcfile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                           const Preferences& prefs, std::string& documentFileName);
