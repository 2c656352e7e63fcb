// Every message box and file dialog of the editor goes through this small
// interface, so tests can answer them without a display. QtPrompts shows the
// real dialogs; ScriptedPrompts (tests) answers from queues and records what
// was shown.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <vector>

enum class TAnswer { Yes, No, Cancel };

// What a save dialog knows besides its filters: the extension of each filter
// (without the dot, in filter order), added to a name typed without one
// before the dialog checks whether the file exists; and whether the dialog
// asks before replacing an existing file (off where the caller asks itself,
// about every file it will write).
struct TSaveOptions {
  QStringList suffixes;
  bool confirmOverwrite = true;
};

class TPrompts {
 public:
  virtual ~TPrompts() = default;
  // Yes / No / Cancel confirmation.
  virtual TAnswer AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) = 0;
  // OK / Abort confirmation before unmapping data; true for OK.
  virtual bool AskOkAbort(QWidget* parent, const QString& title, const QString& text) = 0;
  // Warning before a save or export that loses something: goOn names the
  // button that writes anyway ("Save anyway"); Cancel is the default and
  // writes nothing. True to go on.
  virtual bool AskGoOn(QWidget* parent, const QString& title, const QString& text,
                       const QString& goOn) = 0;
  // A question with its own buttons (at least one); returns the index of the
  // button chosen. defaultIndex is the button Enter presses, escapeIndex the
  // one Escape and closing the box choose.
  virtual int AskChoice(QWidget* parent, const QString& title, const QString& text,
                        const QStringList& buttons, int defaultIndex, int escapeIndex) = 0;
  // Information box with an OK button.
  virtual void ShowInfo(QWidget* parent, const QString& title, const QString& text) = 0;
  // Error box with an OK button.
  virtual void ShowError(QWidget* parent, const QString& title, const QString& text) = 0;
  // Open dialog; empty when cancelled. filter uses Qt's "Caption (*.ext);;..." form.
  virtual QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter,
                                 int& filterIndex) = 0;
  // Save dialog; empty when cancelled. preset is the proposed file name; filterIndex (from 1)
  // selects the filter shown first and returns the filter chosen.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& preset,
                                 const QString& filter, int& filterIndex,
                                 const TSaveOptions& options = {}) = 0;
};

// The real dialogs.
class QtPrompts : public TPrompts {
 public:
  TAnswer AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) override;
  bool AskOkAbort(QWidget* parent, const QString& title, const QString& text) override;
  bool AskGoOn(QWidget* parent, const QString& title, const QString& text,
               const QString& goOn) override;
  int AskChoice(QWidget* parent, const QString& title, const QString& text,
                const QStringList& buttons, int defaultIndex, int escapeIndex) override;
  void ShowInfo(QWidget* parent, const QString& title, const QString& text) override;
  void ShowError(QWidget* parent, const QString& title, const QString& text) override;
  QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter,
                         int& filterIndex) override;
  QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& preset,
                         const QString& filter, int& filterIndex,
                         const TSaveOptions& options = {}) override;
};

// Answers from queues (empty queue: Cancel / empty file name) and records
// every message shown, for tests.
class ScriptedPrompts : public TPrompts {
 public:
  std::deque<TAnswer> answers;
  std::deque<bool> okAbortAnswers;  // true: OK; empty queue: Abort
  std::deque<bool> goOnAnswers;     // true: go on; empty queue: Cancel
  std::deque<int> choiceAnswers;    // button index per AskChoice; empty queue: escapeIndex
  std::deque<QString> openFiles;
  std::deque<QString> saveFiles;
  std::deque<int> saveFilterIndexes;  // chosen filter per save dialog; empty keeps the index
  QStringList infos, errors, questions;
  QStringList lossQuestions;              // the texts AskGoOn was shown with
  QStringList savePresets;                // preset file names the save dialogs were shown with
  QStringList choiceQuestions;            // the texts AskChoice was shown with
  std::vector<TSaveOptions> saveOptions;  // what each save dialog was told

  TAnswer AskYesNoCancel(QWidget*, const QString&, const QString& text) override {
    questions << text;
    if (answers.empty()) return TAnswer::Cancel;
    TAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool AskOkAbort(QWidget*, const QString&, const QString& text) override {
    questions << text;
    if (okAbortAnswers.empty()) return false;
    const bool ok = okAbortAnswers.front();
    okAbortAnswers.pop_front();
    return ok;
  }
  bool AskGoOn(QWidget*, const QString&, const QString& text, const QString&) override {
    lossQuestions << text;
    if (goOnAnswers.empty()) return false;
    const bool goOn = goOnAnswers.front();
    goOnAnswers.pop_front();
    return goOn;
  }
  int AskChoice(QWidget*, const QString&, const QString& text, const QStringList&, int,
                int escapeIndex) override {
    choiceQuestions << text;
    if (choiceAnswers.empty()) return escapeIndex;
    const int a = choiceAnswers.front();
    choiceAnswers.pop_front();
    return a;
  }
  void ShowInfo(QWidget*, const QString&, const QString& text) override { infos << text; }
  void ShowError(QWidget*, const QString&, const QString& text) override { errors << text; }
  QString ChooseOpenFile(QWidget*, const QString&, const QString&, int&) override {
    if (openFiles.empty()) return {};
    QString f = openFiles.front();
    openFiles.pop_front();
    return f;
  }
  QString ChooseSaveFile(QWidget*, const QString&, const QString& preset, const QString&,
                         int& filterIndex, const TSaveOptions& options = {}) override {
    savePresets << preset;
    saveOptions.push_back(options);
    if (!saveFilterIndexes.empty()) {
      filterIndex = saveFilterIndexes.front();
      saveFilterIndexes.pop_front();
    }
    if (saveFiles.empty()) return {};
    QString f = saveFiles.front();
    saveFiles.pop_front();
    return f;
  }
};
