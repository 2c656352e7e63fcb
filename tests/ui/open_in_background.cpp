// Opening a file with its reader in a worker thread: the window goes on
// handling events, the progress dialog shows the fraction the reader reports,
// a finished reading fills the document, and Cancel leaves the document as it
// was (or closes the windows of a new one) and stops the reader.
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/matl/MatlRecords.h"
#include "formats/registry/OpenFile.h"
#include "ui/MainForm.h"
#include "ui/MatlForm.h"
#include "ui/Prompts.h"
#include "ui/SettingsDlg.h"

namespace {

QString DataFile(const QString& rel) { return QString(PLYSTACK_TEST_DATA) + "/" + rel; }

using TReaderFn = decltype(TMatlForm::Reader);

// A reader that reports half of the file read and then waits until it is
// released or cancelled (returning then what the real reader gives).
struct HeldReader {
  std::atomic<bool> release{false};
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> ended{false};
  TReaderFn Fn() {
    return
        [this](const std::string& path, const Preferences& prefs, const TReadProgress& progress) {
          progress(0.0);
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (!release.load() && std::chrono::steady_clock::now() < until) {
            if (!progress(0.5)) {
              sawCancel = true;
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          TOpenResult r = OpenStackupFile(path, prefs, true);
          r.cancelled = !progress(1.0);
          ended = true;
          return r;
        };
  }
};

// Swaps the form's reader for the duration of a test.
struct ReaderSwap {
  TReaderFn saved = TMatlForm::Reader;
  explicit ReaderSwap(TReaderFn fn) { TMatlForm::Reader = std::move(fn); }
  ~ReaderSwap() { TMatlForm::Reader = saved; }
};

// Calls act(dialog) once the form's progress dialog exists and check(dialog)
// holds, polling while LoadFile waits.
void WhenProgress(TMatlForm* const* form, std::function<bool(QProgressDialog*)> check,
                  std::function<void(QProgressDialog*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    QProgressDialog* dialog = *form ? (*form)->LoadProgress : nullptr;
    if (!dialog || !check(dialog)) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start();
}

// The user's way out: the dialog's Cancel button.
void ClickCancel(QProgressDialog* dialog) {
  auto* button = dialog->findChild<QPushButton*>();
  QVERIFY(button);
  QCOMPARE(button->text(), QString("Cancel"));
  button->click();
}

}  // namespace

class OpenInBackgroundTest : public QObject {
  Q_OBJECT

 private slots:
  void finishedReadingFillsTheDocumentAndShowsTheFraction() {
    ScriptedPrompts prompts;
    Preferences prefs;
    HeldReader held;
    ReaderSwap swap(held.Fn());
    TMatlForm form(prompts, prefs);
    TMatlForm* formPtr = &form;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    int shownValue = -1;
    WhenProgress(
        &formPtr, [](QProgressDialog* d) { return d->maximum() == 1000 && d->value() == 500; },
        [&](QProgressDialog* d) {
          shownValue = d->value();
          held.release = true;
        });
    QVERIFY(form.LoadFile(DataFile("matl/example.matl")));
    QCOMPARE(shownValue, 500);
    // The event loop ran while the reader was busy.
    QVERIFY(ticks > 0);
    QVERIFY(held.ended);
    QVERIFY(!form.LoadProgress);
    QVERIFY(!form.Loading());
    QCOMPARE(form.aMatl()->DielectricCount(), 3);
    QCOMPARE(form.filename, DataFile("matl/example.matl"));
    QVERIFY(!form.ExistChanges);
    QVERIFY(!QGuiApplication::overrideCursor());
  }

  void cancelKeepsTheDocumentAsItWas() {
    ScriptedPrompts prompts;
    Preferences prefs;
    TMatlForm form(prompts, prefs);
    const QString first = DataFile("matl/example.matl");
    QVERIFY(form.LoadFile(first));
    const std::vector<std::string> before = MatlLines(*form.aMatl());
    const Tmatl* matlBefore = form.aMatl();
    HeldReader held;
    ReaderSwap swap(held.Fn());
    TMatlForm* formPtr = &form;
    bool closedWhileLoading = true;
    WhenProgress(
        &formPtr, [](QProgressDialog*) { return true; },
        [&](QProgressDialog* d) {
          // The window does not close under a reading.
          closedWhileLoading = form.close();
          ClickCancel(d);
        });
    QVERIFY(!form.LoadFile(DataFile("son/worked_example.son")));
    QVERIFY(!closedWhileLoading);
    QVERIFY(!form.Loading());
    QCOMPARE(form.aMatl(), matlBefore);
    QCOMPARE(MatlLines(*form.aMatl()), before);
    QCOMPARE(form.filename, first);
    QCOMPARE(form.windowTitle(), first + "[*]");
    QVERIFY(!form.ExistChanges);
    QVERIFY(!QGuiApplication::overrideCursor());
    // The abandoned reader was told to stop and ends by itself.
    QTRY_VERIFY(held.ended.load());
    QVERIFY(held.sawCancel);
    // The next open works as usual.
    held.release = true;
    QVERIFY(form.LoadFile(DataFile("son/worked_example.son")));
    QCOMPARE(form.aMatl()->MetalCount(), 2);
  }

  void barFollowsTheRealReaderAndCancelStopsIt() {
    // A Sonnet project of about 10 MB, read by the real reader; each report
    // is held a little so that the dialog shows while the reading goes on.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.son");
    {
      std::string text = "LNG UM\r\nMET \"Cu\" 1 NOR 5.8e7 0 3\r\nNUM 200000\r\n";
      for (int i = 0; i < 200000; ++i)
        text += std::to_string(i % 3) + " 1 0 N " + std::to_string(i) +
                " 1 1 100 100 0 0 0 Y\r\n0 0\r\n1 0\r\n1 1\r\nEND\r\n";
      text += "END GEO\r\n";
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      QCOMPARE(out.write(text.data(), static_cast<qint64>(text.size())),
               static_cast<qint64>(text.size()));
    }
    // What the worker saw; shared, since a failed check may leave it running.
    struct Seen {
      std::vector<double> fractions;  // read once ended is set
      std::atomic<bool> ended{false};
    };
    auto seen = std::make_shared<Seen>();
    ReaderSwap swap(
        [seen](const std::string& file, const Preferences& prefs, const TReadProgress& progress) {
          TOpenResult r = OpenStackupFile(file, prefs, true, [&](double fraction) {
            seen->fractions.push_back(fraction);
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            return progress(fraction);
          });
          seen->ended = true;
          return r;
        });
    ScriptedPrompts prompts;
    Preferences prefs;
    TMatlForm form(prompts, prefs);
    TMatlForm* formPtr = &form;
    int shownValue = -1;
    WhenProgress(
        &formPtr, [](QProgressDialog* d) { return d->maximum() == 1000 && d->value() > 0; },
        [&](QProgressDialog* d) {
          shownValue = d->value();
          ClickCancel(d);
        });
    QVERIFY(!form.LoadFile(path));
    QVERIFY(shownValue > 0 && shownValue < 1000);
    QCOMPARE(form.aMatl()->MetalCount(), 0);
    // The reader stopped at its next report, before the end of the file.
    QTRY_VERIFY(seen->ended.load());
    QVERIFY(!seen->fractions.empty());
    QVERIFY(seen->fractions.back() < 1.0);
  }

  void barRisesThroughTheWholeReadOfALargeProject() {
    // A Sonnet project of about 12 MB, opened by the real reader, which
    // reads the file whole (the editor keeps its text) and then scans it.
    // Each report is held a little so that the dialog shows and is seen
    // through the disk read as well as the scan.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.son");
    {
      std::string text =
          "LNG UM\r\nMET \"Cu\" 1 NOR 5.8e7 0 3\r\nBOX 1 10 10 1 1 20 0\r\n"
          "100 1 1 0 0 0 2 \"Air\"\r\n5 4.1 1 0 0 0 2 \"Oxide\"\r\nNUM 200000\r\n";
      for (int i = 0; i < 200000; ++i)
        text += std::to_string(i % 2) + " 1 0 N " + std::to_string(i) +
                " 1 1 100 100 0 0 0 Y\r\n0.00 0.00\r\n1.00 0.00\r\n1.00 1.00\r\n0.00 1.00\r\n"
                "END\r\n";
      text += "END GEO\r\n";
      QVERIFY(text.size() > (std::size_t{10} << 20));
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      QCOMPARE(out.write(text.data(), static_cast<qint64>(text.size())),
               static_cast<qint64>(text.size()));
    }
    ReaderSwap swap(
        [](const std::string& file, const Preferences& prefs, const TReadProgress& progress) {
          return OpenStackupFile(file, prefs, true, [&](double fraction) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            return progress(fraction);
          });
        });
    ScriptedPrompts prompts;
    Preferences prefs;
    TMatlForm form(prompts, prefs);
    // The bar's values as the window shows them, sampled while it waits.
    std::vector<int> shown;
    QTimer sampler;
    sampler.setInterval(5);
    connect(&sampler, &QTimer::timeout, &sampler, [&] {
      QProgressDialog* d = form.LoadProgress;
      if (d && d->maximum() == 1000 && (shown.empty() || shown.back() != d->value()))
        shown.push_back(d->value());
    });
    sampler.start();
    QVERIFY(form.LoadFile(path));
    sampler.stop();
    QCOMPARE(form.aMatl()->DielectricCount(), 2);
    // The bar rose through many values, never back, from the first part of
    // the bar (the disk read) on.
    QVERIFY2(shown.size() >= 5, qPrintable(QString::number(shown.size())));
    QVERIFY2(shown.front() < 500, qPrintable(QString::number(shown.front())));
    for (std::size_t i = 1; i < shown.size(); ++i) QVERIFY(shown[i] > shown[i - 1]);
  }

  void cancelledOpenClosesTheNewWindows() {
    ScriptedPrompts prompts;
    TMainForm main(prompts);
    TSettingsDialog settings(prompts, &main);
    main.SettingsDialog = &settings;
    HeldReader held;
    ReaderSwap swap(held.Fn());
    TMatlForm* doc = nullptr;
    // The new document is the only one: find it while it waits.
    auto* finder = new QTimer(&main);
    finder->setInterval(2);
    connect(finder, &QTimer::timeout, finder, [&] {
      const QList<TMatlForm*> docs = main.Documents();
      if (!docs.isEmpty()) doc = docs.first();
    });
    finder->start();
    WhenProgress(
        &doc, [](QProgressDialog*) { return true; }, [](QProgressDialog* d) { ClickCancel(d); });
    QCOMPARE(main.OpenDocument(DataFile("son/worked_example.son")), nullptr);
    finder->stop();
    QVERIFY(doc != nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(main.MdiArea->subWindowList().size(), 0);
    QTRY_VERIFY(held.ended.load());
  }
};

int main(int argc, char** argv) {
  QTemporaryDir config, data;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  qputenv("XDG_STATE_HOME", data.path().toUtf8());
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  OpenInBackgroundTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "open_in_background.moc"
