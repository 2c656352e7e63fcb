// File-name helpers shared by the export, the save commands and the readers.
// Only "/" separates folders: a backslash is an ordinary character of a name
// on this system, so "x\y.subst" is one file in the current folder.
#pragma once

#include <string>

// Gives the last path component the extension: the text from its last "." on
// is replaced, or the extension is appended when it has no ".". Folder names
// are never changed ("/a.b/stack" gives "/a.b/stack.son").
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
// Index of the first character of the last path component (after the last "/").
std::size_t LastComponentStart(const std::string& fileName);
// The last path component.
std::string ExtractFileName(const std::string& fileName);
// The folder with its trailing "/" ("" when there is none).
std::string ExtractFilePath(const std::string& fileName);
