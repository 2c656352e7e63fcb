// What a reader hands back: the stack-up, the findings made on the way (each
// with its line in the input where there is one), whether the read failed,
// the encoding and, when the caller asked for them, the input lines. Readers
// never throw; a failed read still returns what was built.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/ImportMemo.h"
#include "model/matl.h"
#include "prefs/Preferences.h"

enum class TDiagnosticSeverity { Note, Warning, Error };

struct TReadDiagnostic {
  TDiagnosticSeverity severity = TDiagnosticSeverity::Note;
  int line = 0;      // 1-based line of the input; 0 when it concerns the whole file
  std::string text;  // one line, without a line break
  // The line breaks that follow the finding in the users' message (several
  // where the message has blank lines; empty after the last finding).
  std::string end;
};

// "note", "warning" or "error".
inline const char* SeverityName(TDiagnosticSeverity severity) {
  switch (severity) {
    case TDiagnosticSeverity::Note:
      return "note";
    case TDiagnosticSeverity::Warning:
      return "warning";
    case TDiagnosticSeverity::Error:
      return "error";
  }
  return "note";
}

// The findings of a read and how they read as the users' message.
struct TReadReport {
  std::vector<TReadDiagnostic> diagnostics;
  // Line breaks before the first finding in the users' message.
  std::string lead;
  // Findings are shown as "Error: line N: text" (the open formats) rather
  // than as the text alone (the classic formats, whose texts say it).
  bool labelled = false;

  // A finding on a line of its own, after the ones before it.
  void Add(TDiagnosticSeverity severity, int line, std::string text) {
    if (!diagnostics.empty() && diagnostics.back().end.empty()) diagnostics.back().end = "\r\n";
    diagnostics.push_back({severity, line, std::move(text), {}});
  }

  // A report written as text: one finding per line, keeping the line breaks
  // (CR LF, lone CR or LF, blank lines) so that Message() gives it back.
  void AddReport(std::string_view report, TDiagnosticSeverity severity) {
    auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    size_t i = 0;
    std::string breaks;
    while (i < report.size() && isBreak(report[i])) breaks += report[i++];
    if (diagnostics.empty())
      lead += breaks;
    else
      diagnostics.back().end += breaks;
    while (i < report.size()) {
      size_t j = i;
      while (j < report.size() && !isBreak(report[j])) ++j;
      TReadDiagnostic d{severity, 0, std::string(report.substr(i, j - i)), {}};
      while (j < report.size() && isBreak(report[j])) d.end += report[j++];
      diagnostics.push_back(std::move(d));
      i = j;
    }
  }

  // The finding as the users see it.
  std::string Shown(const TReadDiagnostic& d) const {
    std::string text;
    if (labelled) {
      if (d.severity == TDiagnosticSeverity::Error) text += "Error: ";
      if (d.line > 0) text += "line " + std::to_string(d.line) + ": ";
    }
    return text + d.text;
  }

  // The users' message: the findings with their line breaks.
  std::string Message() const {
    std::string text = lead;
    for (const auto& d : diagnostics) text += Shown(d) + d.end;
    return text;
  }
};

struct TFormatReadResult : TReadReport {
  std::unique_ptr<Tmatl> matl = std::make_unique<Tmatl>();
  bool failed = false;
  // The input's encoding and, when memo.keepLines was set, its lines (or
  // text) for the Import/Export tab.
  TImportMemo memo;
  // The document's file name when the reader gives one (the Assura process
  // name), and the side files it looked at beside the input.
  std::string documentName;
  std::vector<std::string> sideFiles;

  void Fail(int line, std::string text) {
    Add(TDiagnosticSeverity::Error, line, std::move(text));
    failed = true;
  }
  // The result of a classic reader that filled matl and memo and gave its
  // report as text: memo.failed says whether the read failed.
  void TakeReport(std::string_view report) {
    failed = memo.failed;
    AddReport(report, failed ? TDiagnosticSeverity::Error : TDiagnosticSeverity::Warning);
  }
};

// What the caller asks of a reader.
struct TReadOptions {
  bool keepLines = true;  // keep the input lines (the editor's tabs)
  Preferences prefs;      // the Assura import settings
};
