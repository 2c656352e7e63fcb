#pragma once

#include <string>
#include <string_view>

#include "formats/common/ImportMemo.h"
#include "formats/common/ReadResult.h"
#include "model/TextFile.h"
#include "model/matl.h"
#include "prefs/Preferences.h"

// Reads an Assura procfile (with p2lvsfile and lvsfile beside it) into matl and
// returns the report. documentFileName may be changed to the process name.
std::string ImportProcfile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                           const Preferences& prefs, std::string& documentFileName);
// The same read, adding each finding to report where it is made. progress,
// when given, is told how far the procfile is read from disk (up to
// kTextReadShare); when it asks to stop, the import fails there.
void ImportProcfile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                    const Preferences& prefs, std::string& documentFileName, TReadReport& report,
                    const TReadProgress& progress = {});
// The same read as a value: the stack-up, the findings, the document name the
// process gives and the two side files.
TFormatReadResult ReadProcfileFile(const std::string& fileName, const TReadOptions& options);

// The same import from texts already read: procfileText is the procfile found
// at fileName (whose folder gives the derived document name); p2lvsText and
// lvsText are the side files, null when there is none.
std::string ImportProcfileTexts(const std::string& fileName, std::string_view procfileText,
                                TextEncoding encoding, const std::string* p2lvsText,
                                const std::string* lvsText, Tmatl& matl, TImportMemo& memo,
                                const Preferences& prefs, std::string& documentFileName);
// The same, adding each finding to report: a finding on a procfile line with
// that line's number, one on a side file or the whole stack-up with none.
void ImportProcfileTexts(const std::string& fileName, std::string_view procfileText,
                         TextEncoding encoding, const std::string* p2lvsText,
                         const std::string* lvsText, Tmatl& matl, TImportMemo& memo,
                         const Preferences& prefs, std::string& documentFileName,
                         TReadReport& report);

// The document name a "process" line gives: the name (without surrounding
// quotes) + ".matl" in the procfile's folder. Empty when the name is not a
// plain file name (empty, or holding a folder separator, a drive colon, "..",
// a control character or a character no file name may hold).
std::string ProcessDocumentName(const std::string& procfileName, const std::string& processName);
