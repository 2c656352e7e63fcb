#include "formats/common/InputText.h"

void KeepTabText(TImportMemo& memo, TextEncoding encoding, std::string_view text) {
  memo.lines.clear();
  memo.encoding = encoding;
  if (memo.keepLines) {
    memo.lines = SplitLines(text);
    memo.set = true;
  }
}

bool ReadInputText(const std::string& path, std::string& text, TextEncoding& encoding,
                   TImportMemo& memo, std::string& error) {
  encoding = TextEncoding::Ansi;
  if (ReadTextFile(path, text, encoding, error)) return true;
  memo.failed = true;
  return false;
}

TFormatReadResult ReadTextInput(const std::string& path, const TReadOptions& options,
                                TFormatReadResult (*parse)(std::string_view text)) {
  std::string text, error;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadTextFile(path, text, encoding, error)) {
    TFormatReadResult r;
    r.Fail(0, error);
    return r;
  }
  TFormatReadResult r = parse(text);
  r.memo.keepLines = options.keepLines;
  KeepTabText(r.memo, encoding, text);
  return r;
}
