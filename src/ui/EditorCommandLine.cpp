#include "ui/EditorCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "ui/BuildInfo.h"

TEditorCommandLine ParseEditorCommandLine(const QStringList& args) {
  TEditorCommandLine result;
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Plystack: the layer stack-up editor for planar EM simulation.\n"
      "Opens each file given (a material file or any stack-up it imports).");
  const QCommandLineOption help(QStringList{"h", "help"}, "Show this help and quit.");
  const QCommandLineOption version(QStringList{"v", "version"}, "Show the version and quit.");
  QCommandLineOption firstPaint("exit-after-first-paint",
                                "Print the time to the first painted preview and quit.");
  firstPaint.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(firstPaint);
  parser.addPositionalArgument("files", "Stack-up files to open.", "[files...]");
  const bool ok = parser.parse(args);
  const QString program = args.isEmpty() ? QString("plystack") : args.first().section('/', -1);
  if (!ok) {
    result.exitNow = true;
    result.exitCode = 2;
    result.text = program + ": " + parser.errorText() + "\nTry '" + program +
                  " --help' for more information.\n";
    return result;
  }
  if (parser.isSet(help)) {
    result.exitNow = true;
    result.text = parser.helpText();
    return result;
  }
  if (parser.isSet(version)) {
    result.exitNow = true;
    result.text = "plystack " + PlystackVersion() + "\n";
    return result;
  }
  result.exitAfterFirstPaint = parser.isSet(firstPaint);
  result.files = parser.positionalArguments();
  return result;
}
