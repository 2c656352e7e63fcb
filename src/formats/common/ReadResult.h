// What a reader of the open formats hands back: the stack-up, the findings
// made on the way (each with its line in the input) and whether the read
// failed. Readers never throw; a failed read still returns what was built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/matl.h"

enum class TDiagnosticSeverity { Note, Warning, Error };

struct TReadDiagnostic {
  TDiagnosticSeverity severity = TDiagnosticSeverity::Note;
  int line = 0;  // 1-based line of the input; 0 when it concerns the whole file
  std::string text;
};

struct TFormatReadResult {
  std::unique_ptr<Tmatl> matl = std::make_unique<Tmatl>();
  std::vector<TReadDiagnostic> diagnostics;
  bool failed = false;

  void Add(TDiagnosticSeverity severity, int line, std::string text) {
    diagnostics.push_back({severity, line, std::move(text)});
  }
  void Fail(int line, std::string text) {
    Add(TDiagnosticSeverity::Error, line, std::move(text));
    failed = true;
  }

  // The users' message: one line per finding, "line N: " in front where the
  // finding has a line, joined with CR LF as the other readers' reports are.
  std::string Message() const {
    std::string text;
    for (const auto& d : diagnostics) {
      if (!text.empty()) text += "\r\n";
      if (d.severity == TDiagnosticSeverity::Error) text += "Error: ";
      if (d.line > 0) text += "line " + std::to_string(d.line) + ": ";
      text += d.text;
    }
    return text;
  }
};
