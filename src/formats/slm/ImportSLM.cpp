#include "formats/slm/ImportSLM.h"

#include "formats/common/InputText.h"
#include "formats/slm/matl_slm.h"
#include "model/TextFile.h"

std::string ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo) {
  if (fileName.empty()) return {};
  std::string text;
  std::string error;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadInputText(fileName, text, encoding, memo, error)) return error;
  KeepTabText(memo, encoding, text);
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
