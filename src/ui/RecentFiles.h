// The list of recently opened and saved files of the File menu: newest first,
// each file once, at most kMaxRecentFiles, kept in the settings (group
// "Window", value "RecentFiles").
#pragma once

#include <QString>
#include <QStringList>

constexpr int kMaxRecentFiles = 8;

// The list with path put first: an earlier entry of the same file is dropped
// and the list cut to max entries. Paths are made absolute and clean, so two
// spellings of one path count once; an empty path leaves the list unchanged.
QStringList WithRecentFile(QStringList list, const QString& path, int max = kMaxRecentFiles);
// The list without path.
QStringList WithoutRecentFile(QStringList list, const QString& path);

QStringList ReadRecentFiles();
void WriteRecentFiles(const QStringList& list);
// Reads, updates and writes the stored list; an unchanged list is not written.
void AddRecentFile(const QString& path);
void RemoveRecentFile(const QString& path);
