#include "ui/Recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// "<session>_<n>": a UUID without braces and a positive number.
const QRegularExpression& StemPattern() {
  static const QRegularExpression pattern(
      "^([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})_([1-9][0-9]{0,8})$");
  return pattern;
}

// True when no running process holds the session's lock (or it has no lock file).
bool SessionEnded(const QString& folder, const QString& session) {
  const QByteArray path = QFile::encodeName(folder + "/" + session + ".lock");
  const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // closing releases a lock taken here
  return free;
}

}  // namespace

QString TRecoveryStore::DefaultFolder() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericStateLocation);
#else
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
  return base + "/plystack/recovery";
}

TRecoveryStore::TRecoveryStore(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder) {}

TRecoveryStore::~TRecoveryStore() {
  if (lockFd_ < 0) return;
  // A session without copies left leaves no lock file behind; one with copies
  // keeps it, and its copies are offered at the next start.
  if (written_.isEmpty()) QFile::remove(folder_ + "/" + session_ + ".lock");
  ::close(lockFd_);
}

bool TRecoveryStore::EnsureSession(QString& error) {
  if (lockFd_ >= 0) return true;
  if (!QDir().mkpath(folder_)) {
    error = "Cannot create the recovery folder " + folder_;
    return false;
  }
  // Only this user may read the copies of their documents.
  QFile::setPermissions(folder_,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QByteArray path = QFile::encodeName(folder_ + "/" + session + ".lock");
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    error = "Cannot lock the recovery folder " + folder_;
    return false;
  }
  lockFd_ = fd;
  session_ = session;
  return true;
}

QString TRecoveryStore::Stem(const QObject* doc) const {
  return folder_ + "/" + session_ + "_" + QString::number(numbers_.value(doc));
}

QString TRecoveryStore::CopyOf(const QObject* doc) const {
  if (!written_.value(doc)) return {};
  return Stem(doc) + ".matl";
}

bool TRecoveryStore::Write(const QObject* doc, const QString& originalPath,
                           const std::vector<std::string>& lines, TextEncoding encoding,
                           QString& error) {
  if (!EnsureSession(error)) return false;
  if (!numbers_.contains(doc)) numbers_.insert(doc, next_++);
  const QString stem = Stem(doc);
  if (SameFile((stem + ".matl").toStdString(), originalPath.toStdString()) ||
      SameFile((stem + ".json").toStdString(), originalPath.toStdString())) {
    error = "The recovery copy would replace the document " + originalPath;
    return false;
  }
  QJsonObject info;
  info["path"] = originalPath;
  info["saved"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  try {
    // The text first: a sidecar never points at a missing or older text.
    WriteTextFile((stem + ".matl").toStdString(), lines, encoding);
    WriteFileAtomic((stem + ".json").toStdString(),
                    QJsonDocument(info).toJson(QJsonDocument::Indented).toStdString());
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
    return false;
  }
  written_.insert(doc, true);
  return true;
}

void TRecoveryStore::Remove(const QObject* doc) {
  if (!written_.value(doc)) return;
  const QString stem = Stem(doc);
  // The sidecar first, so a half removal leaves nothing that is offered.
  QFile::remove(stem + ".json");
  QFile::remove(stem + ".matl");
  written_.remove(doc);
  numbers_.remove(doc);
}

QList<TRecoveryEntry> TRecoveryStore::Orphans() const {
  QList<TRecoveryEntry> entries;
  const QDir dir(folder_);
  if (!dir.exists()) return entries;
  QHash<QString, bool> ended;
  for (const QFileInfo& fi : dir.entryInfoList({"*.json"}, QDir::Files)) {
    const QRegularExpressionMatch m = StemPattern().match(fi.completeBaseName());
    if (!m.hasMatch()) continue;
    const QString session = m.captured(1);
    if (session == session_) continue;
    if (!ended.contains(session)) ended.insert(session, SessionEnded(folder_, session));
    if (!ended.value(session)) continue;
    const QString matl = fi.absolutePath() + "/" + fi.completeBaseName() + ".matl";
    if (!QFileInfo(matl).isFile() || fi.isSymLink() || QFileInfo(matl).isSymLink()) continue;
    QFile f(fi.absoluteFilePath());
    if (fi.size() > 1 << 20 || !f.open(QIODevice::ReadOnly)) continue;
    const QJsonObject info = QJsonDocument::fromJson(f.readAll()).object();
    TRecoveryEntry e;
    e.matlPath = matl;
    e.infoPath = fi.absoluteFilePath();
    e.originalPath = info.value("path").toString();
    e.savedAt = QDateTime::fromString(info.value("saved").toString(), Qt::ISODateWithMs);
    if (!e.savedAt.isValid()) e.savedAt = fi.lastModified().toUTC();
    // A copy without a document name still holds work: it opens as unnamed.
    if (e.originalPath.isEmpty()) e.originalPath = "unnamed-recovered.matl";
    entries << e;
  }
  std::sort(entries.begin(), entries.end(),
            [](const TRecoveryEntry& a, const TRecoveryEntry& b) { return a.savedAt < b.savedAt; });
  return entries;
}

void TRecoveryStore::Discard(const TRecoveryEntry& entry) const {
  // Only files of this folder with names this program makes are deleted.
  const QFileInfo info(entry.infoPath);
  const QRegularExpressionMatch m = StemPattern().match(info.completeBaseName());
  if (!m.hasMatch() || QDir(info.absolutePath()) != QDir(folder_)) return;
  const QString stem = folder_ + "/" + info.completeBaseName();
  QFile::remove(stem + ".json");
  QFile::remove(stem + ".matl");
  const QString session = m.captured(1);
  const QStringList left = QDir(folder_).entryList({session + "_*.json"}, QDir::Files);
  if (left.isEmpty() && SessionEnded(folder_, session))
    QFile::remove(folder_ + "/" + session + ".lock");
}

// ---------------------------------------------------------------- dialog

TRecoveryDialog::TRecoveryDialog(const QList<TRecoveryEntry>& entries, QWidget* parent)
    : QDialog(parent) {
  setObjectName("RecoveryDialog");
  setWindowTitle("Recover unsaved changes");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(
      "Plystack did not close normally. These documents had changes that were not saved.\n"
      "Recover the checked ones; the others are deleted.",
      this);
  layout->addWidget(label);
  List = new QTreeWidget(this);
  List->setObjectName("RecoveryList");
  List->setRootIsDecorated(false);
  List->setHeaderLabels({"Document", "Changed", "Folder"});
  for (const TRecoveryEntry& e : entries) {
    const QFileInfo fi(e.originalPath);
    auto* item = new QTreeWidgetItem(
        List, {fi.fileName(), e.savedAt.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"),
               QDir::toNativeSeparators(fi.path())});
    item->setToolTip(0, e.originalPath);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
  }
  List->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(List);
  auto* buttons = new QDialogButtonBox(this);
  RecoverButton = buttons->addButton("&Recover Selected", QDialogButtonBox::AcceptRole);
  DiscardAllButton = buttons->addButton("&Discard All", QDialogButtonBox::DestructiveRole);
  LaterButton = buttons->addButton("Decide &Later", QDialogButtonBox::RejectRole);
  RecoverButton->setDefault(true);
  connect(RecoverButton, &QPushButton::clicked, this, [this] {
    end_ = TEnd::Recover;
    accept();
  });
  connect(DiscardAllButton, &QPushButton::clicked, this, [this] {
    end_ = TEnd::DiscardAll;
    accept();
  });
  connect(LaterButton, &QPushButton::clicked, this, [this] {
    end_ = TEnd::Later;
    reject();
  });
  layout->addWidget(buttons);
  resize(640, 300);
}

void TRecoveryDialog::SetChecked(int row, bool checked) {
  if (QTreeWidgetItem* item = List->topLevelItem(row))
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

TRecoveryDecision TRecoveryDialog::Decision() const {
  TRecoveryDecision d;
  if (result() != QDialog::Accepted || end_ == TEnd::Later) return d;
  for (int i = 0; i < List->topLevelItemCount(); ++i) {
    const bool checked = List->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (end_ == TEnd::Recover && checked)
      d.recover << i;
    else
      d.discard << i;
  }
  return d;
}
