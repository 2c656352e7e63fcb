#include "ui/Prompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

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

bool QtPrompts::AskOkAbort(QWidget* parent, const QString& title, const QString& text) {
  const auto r = QMessageBox::question(parent, title, WithLineFeeds(text),
                                       QMessageBox::Ok | QMessageBox::Abort, QMessageBox::Ok);
  return r == QMessageBox::Ok;
}

bool QtPrompts::AskGoOn(QWidget* parent, const QString& title, const QString& text,
                        const QString& goOn) {
  QMessageBox box(QMessageBox::Warning, title, WithLineFeeds(text), QMessageBox::NoButton, parent);
  QPushButton* goOnButton = box.addButton(goOn, QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  // Enter and Escape both keep the file as it is.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  return box.clickedButton() == goOnButton;
}

int QtPrompts::AskChoice(QWidget* parent, const QString& title, const QString& text,
                         const QStringList& buttons, int defaultIndex, int escapeIndex) {
  QMessageBox box(QMessageBox::Warning, title, WithLineFeeds(text), QMessageBox::NoButton, parent);
  QList<QPushButton*> made;
  for (const QString& caption : buttons) made << box.addButton(caption, QMessageBox::ActionRole);
  if (defaultIndex >= 0 && defaultIndex < made.size()) box.setDefaultButton(made[defaultIndex]);
  if (escapeIndex >= 0 && escapeIndex < made.size()) box.setEscapeButton(made[escapeIndex]);
  box.exec();
  const qsizetype chosen = made.indexOf(static_cast<QPushButton*>(box.clickedButton()));
  return chosen >= 0 ? static_cast<int>(chosen) : escapeIndex;
}

void QtPrompts::ShowInfo(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, WithLineFeeds(text));
}

void QtPrompts::ShowError(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, WithLineFeeds(text));
}

namespace {
// Filters are given as "Caption (*.ext);;Caption (*.ext)". Shows the dialog and returns the chosen
// file; filterIndex (from 1) selects the filter shown first and returns the position of the filter
// chosen. The dialog cleans the filter texts it is given (runs of blanks become one), so the chosen
// filter is looked up in the dialog's own list, never compared with the texts passed in.
// suffixes (in filter order) become the dialog's default suffix as each filter
// is selected, so that the name the dialog checks and returns is the file's
// final name.
QString RunFileDialog(QFileDialog& dialog, const QString& filter, int& filterIndex,
                      const QStringList& suffixes = {}) {
  dialog.setNameFilters(filter.split(";;"));
  const QStringList shown = dialog.nameFilters();
  if (!suffixes.isEmpty()) {
    auto follow = [&dialog, shown, suffixes](const QString& selected) {
      const qsizetype i = shown.indexOf(selected);
      dialog.setDefaultSuffix(i >= 0 && i < suffixes.size() ? suffixes[i] : QString());
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    follow(shown.value(std::max(filterIndex, 1) - 1));
  }
  if (filterIndex >= 1 && filterIndex <= shown.size())
    dialog.selectNameFilter(shown[filterIndex - 1]);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return {};
  const qsizetype chosen = shown.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) filterIndex = static_cast<int>(chosen) + 1;
  return files.first();
}
}  // namespace

QString QtPrompts::ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter,
                                  int& filterIndex) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return RunFileDialog(dialog, filter, filterIndex);
}

QString QtPrompts::ChooseSaveFile(QWidget* parent, const QString& title, const QString& preset,
                                  const QString& filter, int& filterIndex,
                                  const TSaveOptions& options) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QFileInfo info(preset);
  if (!preset.isEmpty() && info.isAbsolute()) {
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  } else if (!preset.isEmpty()) {
    dialog.selectFile(preset);
  }
  return RunFileDialog(dialog, filter, filterIndex, options.suffixes);
}
