// DiskDetailsModel and DiskDetailsSorter: the columns of the details view and their order.
#include "ui/disk_details_model.h"

#include <QDateTime>
#include <QRegularExpression>

#include "core/text.h"
#include "transfer/transfer_item.h"
#include "ui/icons.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

// What a row sorts by in the columns that are not compared as text.
constexpr int kSortKeyRole = Qt::UserRole + 1;
constexpr int kIsFolderRole = Qt::UserRole + 2;

// A file row carries only a flag, shown as a fixed note, while a folder row carries the
// description itself.
QString DescriptionText(const api::DiskRow& row) {
  if (!row.IsFolder()) return row.HasDescription ? QStringLiteral("有备注") : QString();
  if (row.Description.empty()) return {};
  // One line in a cell: the line breaks of a description become spaces.
  QString text = ToQString(core::UnescapeText(row.Description));
  // The pair is replaced before the single "\n", so that it becomes one space and leaves no "\r"
  // behind.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

}  // namespace

// An unreadable size gives nullopt and not 0, so the sorter can tell it from a size that really is
// zero.
std::optional<double> ListedSizeBytes(std::string_view text) {
  const std::optional<transfer::ListedSizeAmount> amount = transfer::ReadListedSize(text);
  if (!amount) return std::nullopt;
  return amount->Bytes();
}

// Tries the absolute formats, then "刚刚", then a count of units ago, then yesterday or the day
// before. The first form that fits decides.
std::optional<qint64> ListedTimeSeconds(std::string_view text, qint64 now) {
  const QString shown = ToQString(text).trimmed();
  if (shown.isEmpty()) return std::nullopt;
  // fromString must match the whole text, so "2024-01-02 08:00" fails the format with seconds and
  // is read by the second one. A date alone means its local midnight.
  for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")}) {
    const QDateTime at = QDateTime::fromString(shown, format);
    if (at.isValid()) return at.toSecsSinceEpoch();
  }
  if (shown == QStringLiteral("刚刚")) return now;
  static const QRegularExpression ago(QStringLiteral("^(\\d+)\\s*(秒|分钟|小时|天)前$"));
  if (const QRegularExpressionMatch match = ago.match(shown); match.hasMatch()) {
    const qint64 count = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    const qint64 unitSeconds = unit == QStringLiteral("秒")     ? 1
                               : unit == QStringLiteral("分钟") ? 60
                               : unit == QStringLiteral("小时") ? 3600
                                                                : 86400;
    // With now at 1000, "5 分钟前" gives 1000 - 5 * 60 = 700. The pattern admits four units only, so
    // the last branch above is always days.
    return now - count * unitSeconds;
  }
  static const QRegularExpression dayBefore(QStringLiteral("^(昨天|前天)\\s*(\\d{1,2}:\\d{2})?$"));
  if (const QRegularExpressionMatch match = dayBefore.match(shown); match.hasMatch()) {
    const QDateTime today = QDateTime::fromSecsSinceEpoch(now);
    const int back = match.captured(1) == QStringLiteral("昨天") ? 1 : 2;
    const QTime time = match.captured(2).isEmpty()
                           ? QTime(0, 0)
                           : QTime::fromString(match.captured(2), QStringLiteral("H:mm"));
    // Counts calendar days, not spans of 24 hours: at 01:00 on the 10th, "昨天 08:00" is 08:00 on
    // the 9th. Without a time of day it is midnight.
    return QDateTime(today.date().addDays(-back), time).toSecsSinceEpoch();
  }
  return std::nullopt;
}

DiskDetailsModel::DiskDetailsModel(QObject* parent) : QAbstractTableModel(parent) {}

// An empty model sends no reset. Otherwise both vectors are emptied within the same reset, so
// views never see one without the other.
void DiskDetailsModel::Clear() {
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  cells_.clear();
  endResetModel();
}

// Fills rows_ and cells_ together between the begin and end calls, so that index i means the same
// row in both.
void DiskDetailsModel::Append(const std::vector<api::DiskRow>& rows) {
  if (rows.empty()) return;
  const int first = static_cast<int>(rows_.size());
  // The last row is inclusive: 3 rows added to 10 are announced as 10 to 12. An empty batch would
  // end before it starts, hence the return above.
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), rows.begin(), rows.end());
  // Relative times ("5 分钟前") count back from when the rows came, as the listing meant them.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // The whole batch shares one `now`, so rows with the same relative time get equal keys and stay
  // in listing order.
  for (const api::DiskRow& row : rows) {
    cells_.push_back(
        {{ToQString(row.Title), ToQString(row.Size), ToQString(row.Time), DescriptionText(row)},
         ListedSizeBytes(row.Size),
         ListedTimeSeconds(row.Time, now)});
  }
  endInsertRows();
}

// Does no range check, unlike data(); row and column must exist. The reference holds until the
// next Append or Clear.
const QString& DiskDetailsModel::Text(int row, int column) const {
  return cells_[static_cast<std::size_t>(row)].texts[column];
}

// The rows have no children, so a valid parent must answer 0, or the tree view would take every
// row for a branch.
int DiskDetailsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DiskDetailsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : DiskDetailsColumns::kCount;
}

QVariant DiskDetailsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const api::DiskRow& row = Row(index.row());
  const Cells& cells = cells_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  if (column < 0 || column >= DiskDetailsColumns::kCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      return cells.texts[column];
    case Qt::ToolTipRole:
      if (column == DiskDetailsColumns::kName || column == DiskDetailsColumns::kDescription) {
        return cells.texts[column];
      }
      return {};
    case Qt::DecorationRole:
      return column == DiskDetailsColumns::kName ? QVariant(FileTypeIcon(row.Icon)) : QVariant();
    case Qt::TextAlignmentRole:
      return column == DiskDetailsColumns::kSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // Answered in every column, because the sorter asks with an index in whichever column it is
    // sorting.
    case kIsFolderRole:
      return row.IsFolder();
    // Sizes give a double and times a qint64, so two keys of one column always have the same type.
    // Names, descriptions and unreadable values give an invalid QVariant, which tells the sorter
    // that there is no key.
    case kSortKeyRole:
      if (column == DiskDetailsColumns::kSize && cells.sizeBytes) return *cells.sizeBytes;
      if (column == DiskDetailsColumns::kTime && cells.timeSeconds) return *cells.timeSeconds;
      return {};
    default:
      return {};
  }
}

QVariant DiskDetailsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case DiskDetailsColumns::kName:
      return QStringLiteral("名称");
    case DiskDetailsColumns::kSize:
      return QStringLiteral("大小");
    case DiskDetailsColumns::kTime:
      return QStringLiteral("时间");
    case DiskDetailsColumns::kDescription:
      return QStringLiteral("备注");
    default:
      return {};
  }
}

DiskDetailsSorter::DiskDetailsSorter(QObject* parent) : QSortFilterProxyModel(parent) {
  // Digits compare as numbers and case is ignored, so "a.txt" and "A.txt" are equal and keep their
  // listing order.
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

// Compares in steps: folder against file, then sort keys, then a row with a key against one
// without, and text last. Both indexes belong to the source model, not to the sorter.
bool DiskDetailsSorter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const bool leftFolder = left.data(kIsFolderRole).toBool();
  const bool rightFolder = right.data(kIsFolderRole).toBool();
  // In a descending sort a folder on the left of a file gives true != true, so it is not less,
  // while a file on the left gives false != true and is less. The folder is thus the greater and
  // comes first.
  if (leftFolder != rightFolder) {
    // Folders stay on top in either direction: a descending sort takes the greater first.
    return leftFolder != (sortOrder() == Qt::DescendingOrder);
  }
  const QVariant leftKey = left.data(kSortKeyRole);
  const QVariant rightKey = right.data(kSortKeyRole);
  if (leftKey.isValid() && rightKey.isValid()) {
    return QVariant::compare(leftKey, rightKey) == QPartialOrdering::Less;
  }
  // A size or time the listing writes in no known form goes after those that can be read.
  if (leftKey.isValid() != rightKey.isValid()) return leftKey.isValid();
  // The source is a DiskDetailsModel (see the class comment): its texts, without a QVariant
  // made and read for each side of every comparison.
  const auto& model = static_cast<const DiskDetailsModel&>(*sourceModel());
  // Reached when neither side has a key: for names and descriptions always, for sizes and times
  // when both are unreadable.
  return collator_.compare(model.Text(left.row(), left.column()),
                           model.Text(right.row(), right.column())) < 0;
}

}  // namespace qitong::ui
