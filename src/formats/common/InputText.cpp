#include "formats/common/InputText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
// The share of the bar for the disk read when the parser reports nothing:
// the bar then moves through the read and jumps to the end when parsing is
// done.
constexpr double kUnreportedParseReadShare = 0.3;

// How much of the start of a file the share of odd characters is taken over.
constexpr std::size_t kSampleBytes = std::size_t{1} << 16;

// A control character that text of these formats never holds: C0 controls
// but tab, line feed, vertical tab, form feed, carriage return and the DOS
// end-of-file mark (0x1A); DEL; and the C1 controls.
bool IsOddControl(char32_t c) {
  if (c < 0x20) return c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A;
  return c >= 0x7F && c <= 0x9F;
}

bool Utf16HoldsBinaryData(std::string_view units, bool bigEndian) {
  const std::size_t count = units.size() / 2;
  const std::size_t sampled = std::min(count, kSampleBytes / 2);
  std::size_t odd = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const auto a = static_cast<unsigned char>(units[2 * k]);
    const auto b = static_cast<unsigned char>(units[2 * k + 1]);
    const char32_t u = bigEndian ? (char32_t{a} << 8) | b : (char32_t{b} << 8) | a;
    if (u == 0) return true;
    if (k < sampled && IsOddControl(u)) ++odd;
  }
  return odd * 20 > sampled;
}

// Whether the start of a longer text is UTF-8 up to a sequence cut at its end.
bool StartIsUtf8(std::string_view sample, bool cut) {
  if (IsValidUtf8(sample)) return true;
  if (!cut) return false;
  for (std::size_t k = 1; k <= 3 && k < sample.size(); ++k)
    if (IsValidUtf8(sample.substr(0, sample.size() - k))) return true;
  return false;
}
}  // namespace

bool HoldsBinaryData(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return Utf16HoldsBinaryData(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16HoldsBinaryData(bytes.substr(2), true);
  bool bigEndian = false;
  if (LooksLikeUtf16(bytes, bigEndian)) return Utf16HoldsBinaryData(bytes, bigEndian);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) return true;
  const std::string_view sample = bytes.substr(0, kSampleBytes);
  std::size_t controls = 0, high = 0;
  for (char c : sample) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80)
      ++high;
    else if (IsOddControl(b))
      ++controls;
  }
  if (controls * 20 > sample.size()) return true;
  // Text in an 8-bit code page of another script may have many high bytes,
  // but no control characters: some must be there too.
  return controls * 100 > sample.size() && (controls + high) * 3 > sample.size() &&
         !StartIsUtf8(sample, sample.size() < bytes.size());
}

std::string BinaryDataError(const std::string& path, std::string_view what) {
  return "\"" + path + "\" is not " + std::string(what) + ": it holds binary data";
}

namespace {

// Reads the file's bytes, refuses binary data, and decodes the text.
bool ReadTextChecked(const std::string& path, std::string& text, TextEncoding& encoding,
                     std::string& error, const TReadProgress& progress, std::string_view what) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes, error, progress)) return false;
  if (HoldsBinaryData(bytes)) {
    error = BinaryDataError(path, what);
    return false;
  }
  text = DecodeOwnedText(std::move(bytes), encoding);
  return true;
}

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
                   TImportMemo& memo, std::string& error, const TReadProgress& progress,
                   std::string_view what) {
  encoding = TextEncoding::Ansi;
  if (ReadTextChecked(path, text, encoding, error, progress, what)) return true;
  memo.failed = true;
  return false;
}

TFormatReadResult ReadTextInput(const std::string& path, const TReadOptions& options,
                                TFormatReadResult (*parse)(std::string_view text),
                                std::string_view what) {
  std::string text, error;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadTextChecked(path, text, encoding, error,
                       ProgressPart(options.progress, 0, kUnreportedParseReadShare), what)) {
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
                      TImportMemo& memo, TReadReport& report, const TReadProgress& progress,
                      std::string_view what) {
  std::string error;
  if (ReadInputText(path, text, encoding, memo, error, ProgressPart(progress, 0, kTextReadShare),
                    what))
    return true;
  report.AddReport(error, TDiagnosticSeverity::Error);
  return false;
}
