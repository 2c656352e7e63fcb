// File-name helpers shared by the export, the save commands and the readers.
#pragma once

#include <string>

// Gives the last path component the extension: the text from its last "." on
// is replaced, or the extension is appended when it has no ".". Folder names
// are never changed ("C:\a.b\stack" gives "C:\a.b\stack.son").
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
// Index of the first character of the last path component ("/" or "\" end a folder).
std::size_t LastComponentStart(const std::string& fileName);
// The last path component.
std::string ExtractFileName(const std::string& fileName);
// The folder with its trailing delimiter ("" when there is none).
std::string ExtractFilePath(const std::string& fileName);
