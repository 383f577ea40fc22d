// TransferListProxy: the view's order and filter over a transfer list model. Sorting is a way of
// looking only: the order of work stays the order of the core list.
#pragma once

#include <QSortFilterProxyModel>

namespace qitong::ui {

// Sorts by a column's raw value (ItemRole::kRaw): numbers as numbers (a value not known yet,
// such as the size of a file not measured, before every known one), texts in the locale's order;
// rows that compare equal keep the list's order. Unsorted (sort column -1) it shows the list's
// order. SetFileNameFilter shows only the rows whose file name holds a text (case ignored).
// GUI thread.
class TransferListProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  // `fileNameColumn` is the column the filter reads.
  TransferListProxy(int fileNameColumn, QObject* parent = nullptr);

  void SetFileNameFilter(const QString& text);

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace qitong::ui
