// The editor's command line: --help, --version, the files to open, and the
// start-up benchmark's --exit-after-first-paint.
#pragma once

#include <QString>
#include <QStringList>

struct TEditorCommandLine {
  QStringList files;  // in the order given; every one is opened
  bool exitAfterFirstPaint = false;
  // Print text and end with exitCode instead of starting the editor: the help
  // (exit 0), the version (exit 0) or an error followed by a hint (exit 2).
  bool exitNow = false;
  int exitCode = 0;
  QString text;
};

// args holds the program name first, as QCoreApplication::arguments() does.
// A name that begins with "-" is given after "--".
TEditorCommandLine ParseEditorCommandLine(const QStringList& args);
