// RowListModel: shows one transfer list of the core (a transfer::RowList) in a Qt view.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "transfer/row_list.h"

namespace qitong::ui {

// A table model over a RowList. The list tells the model of every change on whatever thread made
// it; the model posts a copy of each change to the GUI thread and applies it there, in the order
// of the changes, to a mirror of the rows that the views read. So a worker never touches a
// widget, and a view lags the store only until the GUI thread has handled its events.
//
// The model must be created and destroyed on the GUI thread; the list must outlive the model.
class RowListModel : public QAbstractTableModel, private transfer::RowListObserver {
  Q_OBJECT
 public:
  // Role of the row's id in the store (quint64) for every cell.
  static constexpr int kRowIdRole = Qt::UserRole + 1;

  RowListModel(transfer::RowList& list, QStringList headers, QObject* parent = nullptr);
  ~RowListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  transfer::RowList& List() const { return list_; }
  // The id of the mirrored row at `row`; 0 when there is none.
  std::uint64_t RowId(int row) const;

 private:
  // RowListObserver: called with the list's lock held, on the changing thread.
  void RowInserted(int index, const transfer::ListRow& row) override;
  void RowRemoved(int index, std::uint64_t id) override;
  void CellChanged(int index, std::uint64_t id, int column, const std::string& text) override;
  void RowsReset(const std::vector<transfer::ListRow>& rows) override;

  // GUI thread: the mirror's changes.
  void ApplyInsert(int index, transfer::ListRow row);
  void ApplyRemove(int index, std::uint64_t id);
  void ApplyCell(int index, std::uint64_t id, int column, std::string text);
  void ApplyReset(std::vector<transfer::ListRow> rows);
  int MirrorIndexOf(std::uint64_t id) const;

  transfer::RowList& list_;
  QStringList headers_;
  std::vector<transfer::ListRow> rows_;
};

}  // namespace qitong::ui
