#include "formats/slm/ImportSLM.h"

#include <algorithm>
#include <vector>

#include "formats/common/InputText.h"
#include "formats/slm/matl_slm.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

void ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo, TReadReport& report,
                   const TReadProgress& progress) {
  if (fileName.empty()) return;
  std::string text;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadClassicInput(fileName, text, encoding, memo, report, progress,
                        "an ADS 2009 substrate file"))
    return;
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
  std::vector<int> metalLines, viaLines;
  int lineNumber = 0;
  ForEachLine(text, [&](std::string_view line) {
    ++lineNumber;
    if (!steps.At(static_cast<std::uint64_t>(line.data() - text.data()))) return;
    const size_t metals = matl.MetalList.size(), vias = matl.ViaList.size();
    ParseSLMString(matl, line);
    if (matl.MetalList.size() != metals) metalLines.push_back(lineNumber);
    if (matl.ViaList.size() != vias) viaLines.push_back(lineNumber);
    const std::string warning = SLMRecordWarning(line);
    if (!warning.empty()) report.Add(TDiagnosticSeverity::Warning, lineNumber, warning);
  });
  if (steps.Stopped()) {
    memo.failed = true;
    report.AddReport("Reading the Momentum file was stopped.", TDiagnosticSeverity::Error);
    return;
  }
  std::string errors;
  std::vector<const TMetal*> thin;
  SetMomentumLayers(matl, errors, &thin);
  // A conductor whose position is the bottom of no substrate layer keeps no
  // level; say so rather than leave it unplaced without a word.
  if (!matl.DielectricList.empty()) {
    for (size_t i = 0; i < matl.MetalList.size() && i < metalLines.size(); ++i) {
      const TMetal& m = *matl.MetalList[i];
      if (m.SonLevel.empty())
        report.Add(TDiagnosticSeverity::Warning, metalLines[i],
                   "Metal \"" + m.MetalName + "\" at " + FormatGeneral(m.slm_zpos) +
                       " m is not at the bottom of a substrate layer above the lowest one, where "
                       "metals lie: it is left without a level.");
    }
    for (size_t i = 0; i < matl.ViaList.size() && i < viaLines.size(); ++i) {
      const TVia& v = *matl.ViaList[i];
      if (v.SonLevel.empty())
        report.Add(TDiagnosticSeverity::Warning, viaLines[i],
                   "Via \"" + v.MetalName + "\" at " + FormatGeneral(v.slm_zpos) +
                       " m is not at the bottom of a substrate layer: it is left without levels.");
    }
  }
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
  report.Add(TDiagnosticSeverity::Warning, line, errors);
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
