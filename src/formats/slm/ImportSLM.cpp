#include "formats/slm/ImportSLM.h"

#include "formats/slm/matl_slm.h"
#include "model/TextFile.h"

std::string ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo) {
  if (fileName.empty()) return {};
  std::string text;
  std::string error;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadTextFile(fileName, text, encoding, error)) {
    memo.failed = true;
    return error;
  }
  memo.lines.clear();
  memo.encoding = encoding;
  if (memo.keepLines) {
    memo.lines = SplitLines(text);
    memo.set = true;
  }
  if (!matl.DielectricList.empty()) matl = Tmatl();
  ForEachLine(text, [&](std::string_view line) { ParseSLMString(matl, line); });
  std::string errors;
  SetMomentumLayers(matl, errors);
  return errors;
}

TFormatReadResult ReadSLMFile(const std::string& fileName, const TReadOptions& options) {
  TFormatReadResult r;
  r.memo.keepLines = options.keepLines;
  r.TakeReport(ImportSLMFile(fileName, *r.matl, r.memo));
  return r;
}
