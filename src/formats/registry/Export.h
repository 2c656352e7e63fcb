// The export kinds and the export itself: forming the output path, refusing
// exports that have nothing to write, running the writer and saving its lines.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/common/ImportMemo.h"
#include "model/FileName.h"
#include "model/matl.h"
#include "prefs/Preferences.h"

struct TExportKind {
  int filterIndex;        // 1..9, the position in the save dialog's filter list
  std::string caption;    // filter caption
  std::string pattern;    // filter pattern
  std::string extension;  // extension of the written file
  std::string cliName;    // the command line's --to name
};

// The kinds in filter-list order: the eight classic ones, then the XML
// stack-up of the open RFIC flows.
const std::vector<TExportKind>& ExportKinds();
// The kind of a --to name, or null.
const TExportKind* ExportKindByName(const std::string& cliName);
// The save dialog's whole filter text ("caption|pattern|caption|pattern...").
std::string ExportFilterText();

// Raised when an export is refused because it would have nothing to write
// (no GDSII or DXF mappings); nothing was written or touched.
class EExportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the export of the kind with the given filter index for the file name
// chosen by the user. memo.lines receives the written text (the Import/Export
// tab shows it); memo.encoding is the encoding the saved file is written in.
// notify shows an information notice that a writer gives before writing.
// Returns the path of the (last) file written. Throws EExportRefused, or
// std::runtime_error with the writer's or the file system's message.
std::string RunExport(int filterIndex, const Tmatl& matl, const Preferences& prefs,
                      const std::string& fileName, TImportMemo& memo,
                      const std::function<void(const std::string&)>& notify);

// Every file the export of that kind for the file name may create or
// replace, in the order written; for the ADS 2011 kind the substrate file,
// the material database and its backups.
std::vector<std::string> ExportOutputPaths(int filterIndex, const std::string& fileName);
