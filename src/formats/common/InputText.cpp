#include "formats/common/InputText.h"

#include <cstdint>

namespace {
// The share of the bar for the disk read when the parser reports nothing:
// the bar then moves through the read and jumps to the end when parsing is
// done.
constexpr double kUnreportedParseReadShare = 0.3;
}  // namespace

bool KeepTabText(TImportMemo& memo, TextEncoding encoding, std::string_view text,
                 const TReadProgress& progress) {
  memo.lines.clear();
  memo.encoding = encoding;
  if (!memo.keepLines) return true;
  if (!progress) {
    memo.lines = SplitLines(text);
  } else {
    TProgressSteps steps(progress, text.size());
    ForEachLine(text, [&](std::string_view line) {
      if (steps.At(static_cast<std::uint64_t>(line.data() - text.data())))
        memo.lines.emplace_back(line);
    });
    if (steps.Stopped()) {
      std::vector<std::string>().swap(memo.lines);
      return false;
    }
  }
  memo.set = true;
  return true;
}

bool ReadInputText(const std::string& path, std::string& text, TextEncoding& encoding,
                   TImportMemo& memo, std::string& error, const TReadProgress& progress) {
  encoding = TextEncoding::Ansi;
  if (ReadTextFile(path, text, encoding, error, progress)) return true;
  memo.failed = true;
  return false;
}

TFormatReadResult ReadTextInput(const std::string& path, const TReadOptions& options,
                                TFormatReadResult (*parse)(std::string_view text)) {
  std::string text, error;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadTextFile(path, text, encoding, error,
                    ProgressPart(options.progress, 0, kUnreportedParseReadShare))) {
    TFormatReadResult r;
    r.Fail(0, error);
    return r;
  }
  TFormatReadResult r = parse(text);
  r.memo.keepLines = options.keepLines;
  KeepTabText(r.memo, encoding, text);
  return r;
}

bool ReadClassicInput(const std::string& path, std::string& text, TextEncoding& encoding,
                      TImportMemo& memo, TReadReport& report, const TReadProgress& progress) {
  std::string error;
  if (ReadInputText(path, text, encoding, memo, error, ProgressPart(progress, 0, kTextReadShare)))
    return true;
  report.AddReport(error, TDiagnosticSeverity::Error);
  return false;
}
