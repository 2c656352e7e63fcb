// plystack: the editor. Creates the frame window and the shared dialogs, then
// runs the event loop; the files named on the command line are opened
// (--help and --version print and quit, without a display).
//
// --exit-after-first-paint (for the start-up benchmark): prints the time from
// the start of main to the first painted cross-section of a document that has
// been read, in milliseconds, and quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPaintEvent>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "ui/About.h"
#include "ui/BuildInfo.h"
#include "ui/DielectricDlg.h"
#include "ui/EditorCommandLine.h"
#include "ui/MainForm.h"
#include "ui/MatlForm.h"
#include "ui/MetalDlg.h"
#include "ui/ObjectDialogs.h"
#include "ui/PreviewForm.h"
#include "ui/Prompts.h"
#include "ui/SettingsDlg.h"
#include "ui/SplitDlg.h"
#include "ui/ViaDlg.h"
#include "ui/ViaSigmaCalculator.h"

namespace {

// An error that no handler catches is shown in an error box and the
// application goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(activeWindow(), "Plystack", QString::fromUtf8(e.what()));
    } catch (...) {
      QMessageBox::critical(activeWindow(), "Plystack", "An unknown error occurred.");
    }
    return false;
  }
};

// Watches for the first paint of a preview's drawing and then reports the
// elapsed time and quits.
class TFirstPaintProbe : public QObject {
 public:
  explicit TFirstPaintProbe(const QElapsedTimer& clock) : clock_(clock) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Paint && qobject_cast<TPreviewDrawing*>(watched) &&
        DocumentLoaded(static_cast<QWidget*>(watched))) {
      done_ = true;
      // Let this paint finish, then report.
      QTimer::singleShot(0, qApp, [this] {
        std::printf("first preview paint after %lld ms\n",
                    static_cast<long long>(clock_.elapsed()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

 private:
  // A preview paints while its document is still being read; the first
  // paint that counts shows the document read.
  static bool DocumentLoaded(QWidget* drawing) {
    for (QWidget* w = drawing; w; w = w->parentWidget())
      if (auto* preview = qobject_cast<TPreviewForm*>(w))
        return preview->MatlForm && !preview->MatlForm->Loading();
    return false;
  }

  const QElapsedTimer& clock_;
  bool done_ = false;
};

// The property dialogs and the split question, made the first time one of
// them is wanted: most sessions open few of them, and making them all up
// front slowed the start-up.
class TLazyObjectDialogs : public TObjectDialogs {
 public:
  TLazyObjectDialogs(TPrompts& prompts, QWidget* owner) : prompts_(prompts), owner_(owner) {}

  bool EditDielectric(QWidget* parent, TDielectric& dielectric) override {
    return Dialogs().EditDielectric(parent, dielectric);
  }
  bool EditMetal(QWidget* parent, TMetal& metal, const Tmatl& matl) override {
    return Dialogs().EditMetal(parent, metal, matl);
  }
  bool EditVia(QWidget* parent, TVia& via, Tmatl& matl) override {
    return Dialogs().EditVia(parent, via, matl);
  }
  TSplitAnswer AskSplit(QWidget* parent, bool metalEnabled) override {
    return Dialogs().AskSplit(parent, metalEnabled);
  }

 private:
  struct Made {
    Made(TPrompts& prompts, QWidget* owner)
        : split(owner),
          metal(prompts, owner),
          // The via dialog holds the calculator it opens, so the calculator
          // is made just before it.
          calculator(prompts, owner),
          via(prompts, calculator, owner),
          dielectric(prompts, owner),
          dialogs(dielectric, metal, via) {
      dialogs.askSplit = [this](QWidget* parent, bool metalEnabled) {
        return split.Ask(parent, metalEnabled);
      };
    }
    TSplitForm split;
    TMetalDialog metal;
    TViaCalculator calculator;
    TViaDialog via;
    TDielectricDialog dielectric;
    TQtObjectDialogs dialogs;
  };
  TQtObjectDialogs& Dialogs() {
    if (!made_) made_ = std::make_unique<Made>(prompts_, owner_);
    return made_->dialogs;
  }

  TPrompts& prompts_;
  QWidget* owner_;
  std::unique_ptr<Made> made_;
};

// Whether the command line asks for the help or the version: they are
// answered without opening a display. Other options wait for the application,
// which takes its own (-platform, -style ...) out first.
bool AnswersWithText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    const TEditorCommandLine line = ParseEditorCommandLine({"plystack", argv[i]});
    if (line.exitNow && line.exitCode == 0) return true;
  }
  return false;
}

int PrintAndExit(const TEditorCommandLine& line) {
  std::fputs(line.text.toLocal8Bit().constData(), line.exitCode == 0 ? stdout : stderr);
  return line.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  if (AnswersWithText(argc, argv)) {
    QCoreApplication textOnly(argc, argv);
    QCoreApplication::setApplicationName("Plystack");
    QCoreApplication::setApplicationVersion(PlystackVersion());
    return PrintAndExit(ParseEditorCommandLine(QCoreApplication::arguments()));
  }
  // "." is the decimal point of every number text, whatever the user's locale.
  QLocale::setDefault(QLocale::c());
  TApplication app(argc, argv);
  QApplication::setApplicationName("Plystack");
  QApplication::setApplicationDisplayName("Plystack");
  // The SVG icon engine draws the icon at a size only when it is asked for.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/plystack.svg")));
  QApplication::setApplicationVersion(PlystackVersion());
  QGuiApplication::setDesktopFileName("io.github.plystack.Plystack");

  // The application has taken its own options (-platform, -style ...) out.
  const TEditorCommandLine line = ParseEditorCommandLine(QApplication::arguments());
  if (line.exitNow) return PrintAndExit(line);
  const bool exitAfterFirstPaint = line.exitAfterFirstPaint;

  QtPrompts prompts;
  TMainForm MainForm(prompts);
  TSettingsDialog SettingsDialog(prompts, &MainForm);
  // The about box is made when it is first shown.
  std::unique_ptr<TAboutBox> AboutBox;
  // Destroyed before the frame window that owns their widgets.
  TLazyObjectDialogs objectDialogs(prompts, &MainForm);
  MainForm.SettingsDialog = &SettingsDialog;
  MainForm.MakeAboutBox = [&AboutBox, &MainForm] {
    AboutBox = std::make_unique<TAboutBox>(&MainForm);
    return AboutBox.get();
  };
  MainForm.ObjectDialogs = &objectDialogs;
  MainForm.StartupFiles = line.files;

  TFirstPaintProbe probe(clock);
  if (exitAfterFirstPaint) app.installEventFilter(&probe);

  MainForm.show();
  return app.exec();
}
