#include "formats/slm/ImportSLM.h"

#include "formats/common/InputText.h"
#include "formats/slm/matl_slm.h"
#include "model/TextFile.h"

std::string ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                          const TReadProgress& progress) {
  if (fileName.empty()) return {};
  std::string text;
  std::string error;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadInputText(fileName, text, encoding, memo, error,
                     ProgressPart(progress, 0, kTextReadShare)))
    return error;
  if (!KeepTabText(memo, encoding, text, ProgressPart(progress, kTextReadShare, kTextLinesShare))) {
    memo.failed = true;
    return "Reading the Momentum file was stopped.";
  }
  if (!matl.DielectricList.empty()) matl = Tmatl();
  // The lines parsed are reported as the fraction of the text behind them
  // (the part of the bar after the disk read); once the caller asks to stop,
  // the rest is passed over.
  const TReadProgress parsing = ProgressPart(progress, kTextLinesShare, 1);
  TProgressSteps steps(parsing, text.size());
  ForEachLine(text, [&](std::string_view line) {
    if (steps.At(static_cast<std::uint64_t>(line.data() - text.data()))) ParseSLMString(matl, line);
  });
  if (steps.Stopped()) {
    memo.failed = true;
    return "Reading the Momentum file was stopped.";
  }
  std::string errors;
  SetMomentumLayers(matl, errors);
  return errors;
}

TFormatReadResult ReadSLMFile(const std::string& fileName, const TReadOptions& options) {
  TFormatReadResult r;
  r.memo.keepLines = options.keepLines;
  r.TakeReport(ImportSLMFile(fileName, *r.matl, r.memo, options.progress));
  return r;
}
