// TransferListProxy: sorting by raw values and filtering by file name.
#include "ui/transfer_list_proxy.h"

#include "ui/item_list_model.h"

namespace qitong::ui {

namespace {

// Orders and filters the rows of a transfer list for display. The constructor fixes the filter
// column and ignores case, and dynamic sorting keeps the view up to date as the source data
// changes. IsNumber tells lessThan whether raw values can be compared as numbers or the displayed
// texts must be used.
bool IsNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

}  // namespace

TransferListProxy::TransferListProxy(int fileNameColumn, QObject* parent)
    : QSortFilterProxyModel(parent) {
  setFilterKeyColumn(fileNameColumn);
  setFilterCaseSensitivity(Qt::CaseInsensitive);
  setDynamicSortFilter(true);
}

void TransferListProxy::SetFileNameFilter(const QString& text) { setFilterFixedString(text); }

bool TransferListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(ItemRole::kRaw);
  const QVariant b = right.data(ItemRole::kRaw);
  // A missing value counts as numeric here, so a size not yet known can be compared with 500 and
  // sorts before it. Two missing values skip both branches and fall through to the row order.
  const bool numbers = (IsNumber(a) || !a.isValid()) && (IsNumber(b) || !b.isValid());
  if (numbers && (a.isValid() || b.isValid())) {
    if (a.isValid() != b.isValid()) return !a.isValid();
    const double x = a.toDouble();
    const double y = b.toDouble();
    if (x != y) return x < y;
  } else if (!numbers) {
    const int order = QString::localeAwareCompare(left.data(Qt::DisplayRole).toString(),
                                                  right.data(Qt::DisplayRole).toString());
    if (order != 0) return order < 0;
  }
  return left.row() < right.row();
}

}  // namespace qitong::ui
