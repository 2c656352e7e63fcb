// Recovery copies of unsaved documents, so a crash loses at most the last
// minute of work.
//
// Each run of the editor is a session with a random id. It holds an advisory
// lock on "<session>.lock" in the recovery folder while it runs, and writes a
// changed document as two files there: "<session>_<n>.matl" (the material-file
// text, readable by the ordinary reader) and "<session>_<n>.json" (the
// document's own path and the time of the copy). The names are made here and
// never taken from a document's path, so a recovery copy can never land on a
// document. A later run offers the copies of sessions whose lock is free (the
// run ended without closing its documents); copies of a run that is still
// going are left alone.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "model/TextFile.h"

class QTreeWidget;
class QPushButton;

struct TRecoveryEntry {
  QString matlPath;      // the material-file text of the copy
  QString infoPath;      // the JSON file beside it
  QString originalPath;  // the document's own file name when the copy was made
  QDateTime savedAt;     // when the copy was made (UTC)
};

class TRecoveryStore : public QObject {
  Q_OBJECT
 public:
  // The folder: the user's state folder (the local data folder where Qt has
  // no state location) + "/plystack/recovery".
  static QString DefaultFolder();

  explicit TRecoveryStore(const QString& folder, QObject* parent = nullptr);
  ~TRecoveryStore() override;
  QString Folder() const { return folder_; }

  // Writes (or replaces) the copy of one document, through the atomic writer.
  // The folder and the session lock are made on the first write. Refuses
  // (false, error set) when the copy's file would be the document's own file.
  bool Write(const QObject* doc, const QString& originalPath, const std::vector<std::string>& lines,
             TextEncoding encoding, QString& error);
  // Removes the document's copy (saved, or closed without saving).
  void Remove(const QObject* doc);
  // The material-file path of the document's copy; empty when it has none.
  QString CopyOf(const QObject* doc) const;

  // The copies left by sessions that are not running any more, oldest first.
  // Files whose names this program did not make are ignored.
  QList<TRecoveryEntry> Orphans() const;
  // Deletes an orphan's two files (and its session's lock file once the
  // session has no copies left).
  void Discard(const TRecoveryEntry& entry) const;

 private:
  bool EnsureSession(QString& error);
  QString Stem(const QObject* doc) const;

  QString folder_;
  QString session_;
  int lockFd_ = -1;
  int next_ = 1;
  QHash<const QObject*, int> numbers_;
  QHash<const QObject*, bool> written_;
};

// What to do with the offered copies: the positions to open and those to
// delete; a copy in neither list is offered again at the next start.
struct TRecoveryDecision {
  QList<int> recover;
  QList<int> discard;
};

// The offer after a crash: one row per copy (document name, time, folder),
// each with a check box. "Recover Selected" opens the checked ones and deletes
// the others, "Discard All" deletes all, "Decide Later" (also Esc and the
// window's close button) keeps all for the next start.
class TRecoveryDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TRecoveryDialog(const QList<TRecoveryEntry>& entries, QWidget* parent = nullptr);
  void SetChecked(int row, bool checked);
  // The decision for how the dialog ended.
  TRecoveryDecision Decision() const;

  QTreeWidget* List = nullptr;
  QPushButton* RecoverButton = nullptr;
  QPushButton* DiscardAllButton = nullptr;
  QPushButton* LaterButton = nullptr;

 private:
  enum class TEnd { Later, Recover, DiscardAll };
  TEnd end_ = TEnd::Later;
};
