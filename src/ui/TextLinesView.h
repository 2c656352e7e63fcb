// The Import/Export tab's view of a text: a read-only list of its lines over
// one TTextLines, so a large input is shown whole without a copy per line and
// without a text document. Lines are selectable; Ctrl+C copies the selected
// lines.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <memory>
#include <string>
#include <vector>

#include "formats/common/TextLines.h"

class TTextLinesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit TTextLinesModel(QObject* parent = nullptr);

  void SetText(std::shared_ptr<const TTextLines> text);
  const std::shared_ptr<const TTextLines>& Text() const { return text_; }
  // The lines first..last (inclusive) joined by line feeds.
  QString Joined(int first, int last) const;
  // Bytes of the longest line.
  std::size_t LongestLine() const { return longest_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::shared_ptr<const TTextLines> text_;
  std::size_t longest_ = 0;
};

class TTextLinesView : public QListView {
  Q_OBJECT
 public:
  explicit TTextLinesView(QWidget* parent = nullptr);

  TTextLinesModel* Lines() const { return model_; }
  // Shows the text (none: an empty view).
  void SetText(std::shared_ptr<const TTextLines> text);
  // Shows lines given one string each; the vector is emptied on the way, so
  // the text is held only once at the end.
  void SetLines(std::vector<std::string>&& lines);
  // The whole text, lines joined by line feeds.
  QString ToPlainText() const;
  // The selected lines in order, joined by line feeds; put on the clipboard by
  // Ctrl+C.
  QString SelectedText() const;
  void CopySelection() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TTextLinesModel* model_;
};

// One text out of lines, each line freed as soon as it is appended (the same
// lines as TTextLines::FromLines gives).
TTextLines TextOfLines(std::vector<std::string>&& lines);
