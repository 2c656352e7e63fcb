#include "ui/StackupTableModel.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

TStackupTableModel::TStackupTableModel(TGridKind kind, int rows, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), rows_(rows), columns_(GridColumnCount(kind)) {}

void TStackupTableModel::SetStackup(const Tmatl* matl) {
  matl_ = matl;
  Refresh();
}

void TStackupTableModel::Refresh() {
  emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

void TStackupTableModel::SetMarks(std::map<int, QString> tips, int column, const QIcon& icon) {
  if (tips.empty() && marks_.empty()) return;
  marks_ = std::move(tips);
  markColumn_ = column;
  markIcon_ = icon;
  emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1),
                   {Qt::DecorationRole, Qt::ToolTipRole});
}

int TStackupTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TStackupTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QString TStackupTableModel::Text(int row, int column) const {
  if (row == 0)
    return QString::fromStdString(GridCaptions(kind_)[static_cast<std::size_t>(column)]);
  if (!matl_) return {};
  return QString::fromStdString(GridCellText(*matl_, kind_, row - 1, column));
}

QVariant TStackupTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row(), column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return Text(row, column);
    case Qt::DecorationRole:
    case Qt::ToolTipRole: {
      if (column != markColumn_) return {};
      const auto mark = marks_.find(row);
      if (mark == marks_.end()) return {};
      return role == Qt::ToolTipRole ? QVariant(mark->second) : QVariant(markIcon_);
    }
    case Qt::BackgroundRole:
      if (kind_ == TGridKind::Dielectrics && column == 0 && indexBrush_.style() != Qt::NoBrush)
        return indexBrush_;
      return {};
    default:
      return {};
  }
}

QVariant TStackupTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < columns_)
    return Text(0, section);
  if (orientation == Qt::Horizontal && role == Qt::SizeHintRole && section >= 0 &&
      section < headerSizes_.size())
    return headerSizes_[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TStackupTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The dielectrics table's index column is fixed: it takes no selection.
  if (kind_ == TGridKind::Dielectrics && index.column() == 0) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QSize HeaderSectionSize(const QHeaderView* header, const QString& caption) {
  QStyleOptionHeader option;
  option.initFrom(header);
  option.orientation = header->orientation();
  option.text = caption;
  return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
}
