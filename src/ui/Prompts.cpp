#include "ui/Prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
// Reader reports separate their lines with CR LF or a lone CR; a message box
// breaks lines only at LF.
QString WithLineFeeds(QString text) {
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  return text;
}
}  // namespace

TAnswer QtPrompts::AskYesNoCancel(QWidget* parent, const QString& title, const QString& text) {
  const auto r = QMessageBox::question(parent, title, WithLineFeeds(text),
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                       QMessageBox::Yes);
  if (r == QMessageBox::Yes) return TAnswer::Yes;
  if (r == QMessageBox::No) return TAnswer::No;
  return TAnswer::Cancel;
}

void QtPrompts::ShowInfo(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, WithLineFeeds(text));
}

void QtPrompts::ShowError(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, WithLineFeeds(text));
}

namespace {
// Filters are given as "Caption (*.ext);;Caption (*.ext)"; index counts from 1.
QString FilterAt(const QString& filter, int index) {
  const QStringList parts = filter.split(";;");
  if (index < 1 || index > parts.size()) return {};
  return parts[index - 1];
}
int IndexOf(const QString& filter, const QString& selected) {
  const QStringList parts = filter.split(";;");
  const int i = static_cast<int>(parts.indexOf(selected));
  return i < 0 ? 0 : i + 1;
}
}  // namespace

QString QtPrompts::ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter,
                                  int& filterIndex) {
  QString selected = FilterAt(filter, filterIndex);
  const QString file = QFileDialog::getOpenFileName(parent, title, QString(), filter, &selected);
  if (!file.isEmpty() && IndexOf(filter, selected) > 0) filterIndex = IndexOf(filter, selected);
  return file;
}

QString QtPrompts::ChooseSaveFile(QWidget* parent, const QString& title, const QString& preset,
                                  const QString& filter, int& filterIndex) {
  QString selected = FilterAt(filter, filterIndex);
  const QString file = QFileDialog::getSaveFileName(parent, title, preset, filter, &selected);
  if (!file.isEmpty() && IndexOf(filter, selected) > 0) filterIndex = IndexOf(filter, selected);
  return file;
}
