#include "formats/slm/ImportSLM.h"

#include <algorithm>
#include <vector>

#include "formats/common/InputText.h"
#include "formats/slm/matl_slm.h"
#include "model/TextFile.h"

void ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo, TReadReport& report,
                   const TReadProgress& progress) {
  if (fileName.empty()) return;
  std::string text;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadClassicInput(fileName, text, encoding, memo, report, progress)) return;
  if (!KeepTabText(memo, encoding, text, ProgressPart(progress, kTextReadShare, kTextLinesShare))) {
    memo.failed = true;
    report.AddReport("Reading the Momentum file was stopped.", TDiagnosticSeverity::Error);
    return;
  }
  if (!matl.DielectricList.empty()) matl = Tmatl();
  // The lines parsed are reported as the fraction of the text behind them
  // (the part of the bar after the disk read); once the caller asks to stop,
  // the rest is passed over. The line of each metal record is kept for the
  // finding that names it.
  const TReadProgress parsing = ProgressPart(progress, kTextLinesShare, 1);
  TProgressSteps steps(parsing, text.size());
  std::vector<int> metalLines;
  int lineNumber = 0;
  ForEachLine(text, [&](std::string_view line) {
    ++lineNumber;
    if (!steps.At(static_cast<std::uint64_t>(line.data() - text.data()))) return;
    const size_t metals = matl.MetalList.size();
    ParseSLMString(matl, line);
    if (matl.MetalList.size() != metals) metalLines.push_back(lineNumber);
  });
  if (steps.Stopped()) {
    memo.failed = true;
    report.AddReport("Reading the Momentum file was stopped.", TDiagnosticSeverity::Error);
    return;
  }
  std::string errors;
  std::vector<const TMetal*> thin;
  SetMomentumLayers(matl, errors, &thin);
  if (errors.empty()) return;
  // The metals made thin are named in one finding, placed at the record of
  // the first of them.
  int line = 0;
  if (!thin.empty()) {
    const auto& metals = matl.MetalList;
    const auto it = std::find_if(metals.begin(), metals.end(),
                                 [&](const auto& m) { return m.get() == thin.front(); });
    const auto index = static_cast<size_t>(it - metals.begin());
    if (index < metalLines.size()) line = metalLines[index];
  }
  report.AddReport(errors, TDiagnosticSeverity::Warning, line);
}

std::string ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                          const TReadProgress& progress) {
  return ReportMessage(
      [&](TReadReport& report) { ImportSLMFile(fileName, matl, memo, report, progress); });
}

TFormatReadResult ReadSLMFile(const std::string& fileName, const TReadOptions& options) {
  return ClassicReadResult(options, [&](TFormatReadResult& r) {
    ImportSLMFile(fileName, *r.matl, r.memo, r, options.progress);
  });
}
