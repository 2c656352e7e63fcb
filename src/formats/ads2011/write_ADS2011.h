// ADS 2011 substrate and material database export.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/common/ImportMemo.h"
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
// ".subst" file and the "materials.matdb" beside it, into which the stack-up's
// materials are merged. The database is locked (an advisory lock on
// "materials.matdb.lock", a file removed again when the export ends) from
// reading it to replacing it, so exports into one folder at the same time
// lose nothing; an existing database is backed up first (see
// ADS2011BackupPaths), and a backup that cannot be written stops the export.
// Both files are written in full before either is renamed into place, the
// database first. memo.lines holds the database text afterwards (memo.text
// is cleared); both files are saved in memo.encoding. Returns the path of the
// database. Throws std::runtime_error with a readable message on failure:
// a name XML cannot carry (see ADS2011Refusal), an existing database that is
// not well-formed XML or a failed backup stops the export with no file
// touched; a failed rename of the substrate leaves the database updated.
std::string ExportADS2011(const Tmatl& matl, const std::string& fileName, TImportMemo& memo);

// Why the stack-up cannot be exported under that file name: the first name
// (object or file) holding a character XML cannot carry (see
// XmlForbiddenCharacter), named with its row; empty when it can.
std::string ADS2011Refusal(const Tmatl& matl, const std::string& fileName);

// For tests: called with "backup" just before the database's backup is
// written, and with "database" and "substrate" just before each file is
// renamed into place. An empty function removes the hook.
void SetADS2011ExportStepHook(std::function<void(const std::string& step)> hook);

// The material database beside the chosen file name.
std::string ADS2011DatabasePath(const std::string& fileName);
// The backups of the database: ".bak" holds the database as it was before the
// first export that found one and is never replaced; ".bak.1" to ".bak.3" hold
// the databases before the three latest exports after that, newest first.
std::vector<std::string> ADS2011BackupPaths(const std::string& dbPath);
