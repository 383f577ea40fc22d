// DiskDetailsModel: the rows of the disk list as the details view shows them (名称, 大小, 时间,
// 备注), and DiskDetailsSorter, the order a click on the view's header gives them.
#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QSortFilterProxyModel>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

#include "api/load_folder.h"

namespace qitong::ui {

namespace DiskDetailsColumns {
enum Column { kName = 0, kSize, kTime, kDescription, kCount };
}  // namespace DiskDetailsColumns

// A size as a listing writes it ("12.5 K", "1.2 M") in bytes; nullopt for a text that names no
// size. Pure.
std::optional<double> ListedSizeBytes(std::string_view text);

// A time as a listing writes it, as seconds since the epoch in local time: "2024-01-02 08:00:00"
// (also without the seconds or the time of day), and the forms counted back from `now`: "刚刚",
// "N 秒前", "N 分钟前", "N 小时前", "N 天前", "昨天 08:00", "前天 08:00" (spaces optional).
// nullopt for any other text. Pure.
std::optional<qint64> ListedTimeSeconds(std::string_view text, qint64 now);

// The rows in listing order: row i of the model is row i of the disk list. Shows text; the
// decoration of a name is its file-type icon. GUI thread only.
class DiskDetailsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DiskDetailsModel(QObject* parent = nullptr);

  void Clear();
  // Adds rows at the end.
  void Append(const std::vector<api::DiskRow>& rows);
  const api::DiskRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // Every row, in listing order.
  const std::vector<api::DiskRow>& Rows() const { return rows_; }
  // The text cell (`row`, `column`) shows (its DisplayRole), made once when the row came.
  const QString& Text(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  // What a row shows in each column and sorts by in the size and time columns, made once when
  // it comes (the views ask for the texts on every paint, the sorter on every comparison).
  struct Cells {
    QString texts[DiskDetailsColumns::kCount];
    std::optional<double> sizeBytes;
    std::optional<qint64> timeSeconds;
  };

  std::vector<api::DiskRow> rows_;
  std::vector<Cells> cells_;
};

// The order of the details view: by the column clicked (names as people read them, "2" before
// "10"; sizes by bytes; times by the moment they name), folders before files in either
// direction, rows that compare equal in listing order. With no sort column (-1) the rows stand
// in listing order. The source must be a DiskDetailsModel. GUI thread only.
class DiskDetailsSorter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit DiskDetailsSorter(QObject* parent = nullptr);

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  QCollator collator_;
};

}  // namespace qitong::ui
