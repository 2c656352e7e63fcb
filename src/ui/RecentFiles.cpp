#include "ui/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace {

QString Normal(const QString& path) {
  return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

QStringList WithRecentFile(QStringList list, const QString& path, int max) {
  const QString p = Normal(path);
  if (p.isEmpty()) return list;
  list = WithoutRecentFile(list, p);
  list.prepend(p);
  while (list.size() > std::max(max, 0)) list.removeLast();
  return list;
}

QStringList WithoutRecentFile(QStringList list, const QString& path) {
  const QString p = Normal(path);
  list.removeIf([&p](const QString& entry) { return entry.isEmpty() || Normal(entry) == p; });
  return list;
}

QStringList ReadRecentFiles() {
  QSettings s("Varnholt", "plyfile");
  QStringList list = s.value("Window/RecentFiles").toStringList();
  // A list edited by hand may hold blanks, doubles or too many entries.
  QStringList clean;
  for (auto it = list.crbegin(); it != list.crend(); ++it)
    clean = WithRecentFile(clean, *it, kMaxRecentFiles + list.size());
  while (clean.size() > kMaxRecentFiles) clean.removeLast();
  return clean;
}

void WriteRecentFiles(const QStringList& list) {
  QSettings s("Varnholt", "plyfile");
  s.setValue("Window/RecentFiles", list);
  s.sync();
}

void AddRecentFile(const QString& path) {
  const QStringList list = WithRecentFile(ReadRecentFiles(), path);
  // Reopening the newest file changes nothing: the settings file is not
  // rewritten (and synced to disk) for it.
  if (list == QSettings("Varnholt", "plyfile").value("Window/RecentFiles").toStringList()) return;
  WriteRecentFiles(list);
}

void RemoveRecentFile(const QString& path) {
  WriteRecentFiles(WithoutRecentFile(ReadRecentFiles(), path));
}
