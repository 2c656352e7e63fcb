#include "ui/TextLinesView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Every row is as wide as the longest line in the fixed-pitch font (its
// length in bytes is an upper bound of its characters), so the horizontal
// scroll bar reaches the end of any line while the view measures one row.
class TLineDelegate : public QStyledItemDelegate {
 public:
  TLineDelegate(const TTextLinesModel* model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int chars = static_cast<int>(std::min<std::size_t>(model_->LongestLine(), 50000));
    const int width = option.fontMetrics.horizontalAdvance(QLatin1Char('M')) * (chars + 2);
    size.setWidth(std::max(size.width(), width));
    return size;
  }

 private:
  const TTextLinesModel* model_;
};

}  // namespace

TTextLinesModel::TTextLinesModel(QObject* parent) : QAbstractListModel(parent) {}

void TTextLinesModel::SetText(std::shared_ptr<const TTextLines> text) {
  beginResetModel();
  text_ = std::move(text);
  longest_ = text_ ? text_->longestLine() : 0;
  endResetModel();
}

int TTextLinesModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !text_) return 0;
  return static_cast<int>(std::min<std::size_t>(text_->size(), INT_MAX));
}

QVariant TTextLinesModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !text_ || index.row() < 0 ||
      static_cast<std::size_t>(index.row()) >= text_->size())
    return {};
  const std::string_view line = text_->line(static_cast<std::size_t>(index.row()));
  return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

QString TTextLinesModel::Joined(int first, int last) const {
  QString s;
  for (int r = std::max(first, 0); r <= last && r < rowCount(); ++r) {
    if (r > first) s += QLatin1Char('\n');
    const std::string_view line = text_->line(static_cast<std::size_t>(r));
    s += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  }
  return s;
}

TTextLinesView::TTextLinesView(QWidget* parent)
    : QListView(parent), model_(new TTextLinesModel(this)) {
  setModel(model_);
  setItemDelegate(new TLineDelegate(model_, this));
  // Every line is one row of the same height: the view never measures the
  // whole text.
  setUniformItemSizes(true);
  setLayoutMode(QListView::Batched);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TTextLinesView::SetText(std::shared_ptr<const TTextLines> text) {
  model_->SetText(std::move(text));
}

void TTextLinesView::SetLines(std::vector<std::string>&& lines) {
  SetText(std::make_shared<const TTextLines>(TextOfLines(std::move(lines))));
}

QString TTextLinesView::ToPlainText() const { return model_->Joined(0, model_->rowCount() - 1); }

QString TTextLinesView::SelectedText() const {
  QModelIndexList rows = selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString s;
  bool first = true;
  for (const QModelIndex& index : rows) {
    if (!first) s += QLatin1Char('\n');
    first = false;
    s += model_->data(index).toString();
  }
  return s;
}

void TTextLinesView::CopySelection() const {
  if (selectionModel()->hasSelection()) QApplication::clipboard()->setText(SelectedText());
}

void TTextLinesView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    CopySelection();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

TTextLines TextOfLines(std::vector<std::string>&& lines) {
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  std::string text;
  text.reserve(total);
  for (std::string& l : lines) {
    text += l;
    text += '\n';
    std::string().swap(l);
  }
  lines = {};
#ifdef __GLIBC__
  // The freed lines are small blocks the allocator would keep; their pages
  // go back before the line index is built, so it does not come on top.
  malloc_trim(0);
#endif
  return TTextLines(std::move(text));
}
