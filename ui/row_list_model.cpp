// RowListModel: the mirror of a RowList kept on the GUI thread from queued change notices.
#include "ui/row_list_model.h"

#include <QCoreApplication>

#include "ui/text_codec.h"

namespace qitong::ui {

RowListModel::RowListModel(transfer::RowList& list, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), list_(list), headers_(std::move(headers)) {
  // The observer is added before the first copy is taken, so no change falls between the two:
  // a change made meanwhile arrives as a queued notice after the copy and is applied on it.
  list_.AddObserver(this);
  rows_ = list_.Rows();
}

RowListModel::~RowListModel() { list_.RemoveObserver(this); }

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RowListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.ColumnCount();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const transfer::ListRow& row = rows_[static_cast<std::size_t>(index.row())];
  if (role == kRowIdRole) return QVariant::fromValue<quint64>(row.Id);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const auto column = static_cast<std::size_t>(index.column());
  if (column >= row.Cells.size()) return QString();
  return ToQString(row.Cells[column]);
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= headers_.size()) return {};
  return headers_.at(section);
}

std::uint64_t RowListModel::RowId(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return 0;
  return rows_[static_cast<std::size_t>(row)].Id;
}

// Each notice is posted with this model as context: if the model is gone before the notice is
// handled, Qt drops it. Notices from one thread keep their order; notices from several threads
// keep the order of the list's lock, under which they are posted.
void RowListModel::RowInserted(int index, const transfer::ListRow& row) {
  QMetaObject::invokeMethod(
      this, [this, index, row]() mutable { ApplyInsert(index, std::move(row)); },
      Qt::QueuedConnection);
}

void RowListModel::RowRemoved(int index, std::uint64_t id) {
  QMetaObject::invokeMethod(
      this, [this, index, id] { ApplyRemove(index, id); }, Qt::QueuedConnection);
}

void RowListModel::CellChanged(int index, std::uint64_t id, int column, const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, index, id, column, text]() mutable { ApplyCell(index, id, column, std::move(text)); },
      Qt::QueuedConnection);
}

void RowListModel::RowsReset(const std::vector<transfer::ListRow>& rows) {
  QMetaObject::invokeMethod(
      this, [this, rows]() mutable { ApplyReset(std::move(rows)); }, Qt::QueuedConnection);
}

int RowListModel::MirrorIndexOf(std::uint64_t id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Id == id) return static_cast<int>(i);
  }
  return -1;
}

void RowListModel::ApplyInsert(int index, transfer::ListRow row) {
  // A row already mirrored (it came with the first copy) is not added twice.
  if (MirrorIndexOf(row.Id) >= 0) return;
  const int size = static_cast<int>(rows_.size());
  if (index < 0 || index > size) index = size;
  beginInsertRows(QModelIndex(), index, index);
  rows_.insert(rows_.begin() + index, std::move(row));
  endInsertRows();
}

void RowListModel::ApplyRemove(int index, std::uint64_t id) {
  const int size = static_cast<int>(rows_.size());
  if (index < 0 || index >= size || rows_[static_cast<std::size_t>(index)].Id != id) {
    index = MirrorIndexOf(id);
  }
  if (index < 0) return;
  beginRemoveRows(QModelIndex(), index, index);
  rows_.erase(rows_.begin() + index);
  endRemoveRows();
}

void RowListModel::ApplyCell(int index, std::uint64_t id, int column, std::string text) {
  const int size = static_cast<int>(rows_.size());
  if (index < 0 || index >= size || rows_[static_cast<std::size_t>(index)].Id != id) {
    index = MirrorIndexOf(id);
  }
  if (index < 0 || column < 0) return;
  auto& cells = rows_[static_cast<std::size_t>(index)].Cells;
  if (static_cast<std::size_t>(column) >= cells.size()) {
    cells.resize(static_cast<std::size_t>(column) + 1);
  }
  cells[static_cast<std::size_t>(column)] = std::move(text);
  const QModelIndex changed = this->index(index, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole});
}

void RowListModel::ApplyReset(std::vector<transfer::ListRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

}  // namespace qitong::ui
