// The text a reader shows on the Import/Export tab, and the encoding its input
// was read with (a later export is saved in that encoding when it had a mark).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/common/TextLines.h"
#include "model/TextFile.h"

struct TImportMemo {
  std::vector<std::string> lines;
  // A reader of large inputs may give its text here instead, kept once with
  // a line index; the tab then shows this rather than `lines`.
  std::shared_ptr<const TTextLines> text;
  TextEncoding encoding = TextEncoding::Ansi;
  // False when the caller needs no copy of the input (the command line):
  // readers then leave `lines` empty and save the memory.
  bool keepLines = true;
  // True when a reader has put its input into `lines` (the tab then shows it).
  bool set = false;
  // Set by a reader that could not read its input through (a side file
  // missing or not well-formed, a count that is not a number): the stack-up
  // then holds only what was read before, and the message says why.
  bool failed = false;
};
