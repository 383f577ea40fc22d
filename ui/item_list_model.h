// ItemListModel: shows one transfer list of the core (a transfer::ItemList) in a Qt view, with
// raw values for sorting and drawing and the list's texts for display.
#pragma once

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "transfer/item_list.h"
#include "transfer/saved_lists.h"

namespace qitong::ui {

// Roles of the transfer list models besides Qt::DisplayRole (the cell's text as the list shows
// it) and Qt::ToolTipRole (the same text).
struct ItemRole {
  static constexpr int kRowId = Qt::UserRole + 1;  // quint64: the item's id in its store
  // The cell's value: qint64 byte counts, a double fraction 0..1 for progress (invalid while no
  // progress is known), text for names, links and folders.
  static constexpr int kRaw = Qt::UserRole + 2;
  static constexpr int kState = Qt::UserRole + 3;  // int: transfer::ItemState of the row
  // The progress column's text on its bar ("45.5%") and the figures beside it ("1.2 MB/s
  // 剩余 3:12"); the display text holds both.
  static constexpr int kBarText = Qt::UserRole + 4;
  static constexpr int kBarFigures = Qt::UserRole + 5;
};

// The columns of the download list and the completed list: the order of the saved rows.
struct DownloadColumns : transfer::DownloadColumn {
  static constexpr int kNoteColumn = kProgress;  // where ItemListModel::SetNote shows its text
  // 状态: where a row stands, with a failure's reason; shown, never saved (after the saved
  // columns).
  static constexpr int kStatus = transfer::DownloadColumn::kCount;
  static constexpr int kCount = kStatus + 1;
  static QStringList Headers();
  static QVariant Display(const transfer::DownloadItem& item, int column);
  static QVariant Raw(const transfer::DownloadItem& item, int column);
  static QVariant Alignment(int column);  // every cell left-aligned
  // A failed row is drawn in dark red, so that its reason stands out.
  static QVariant Foreground(const transfer::DownloadItem& item);
  static QVariant Bar(const transfer::DownloadItem& item, int role);
};

// The columns of the upload list.
struct UploadColumns {
  static constexpr int kSerial = 0;    // 序号
  static constexpr int kFileName = 1;  // 文件名
  static constexpr int kFileSize = 2;  // 文件大小
  static constexpr int kState = 3;     // 上传状态
  static constexpr int kFilePath = 4;  // 文件路径
  static constexpr int kFolderId = 5;  // 文件夹ID
  static constexpr int kCount = 6;
  static constexpr int kNoteColumn = kState;
  static QStringList Headers();
  static QVariant Display(const transfer::UploadItem& item, int column);
  static QVariant Raw(const transfer::UploadItem& item, int column);
  static QVariant Alignment(int column);  // sizes and states right-aligned
  static QVariant Foreground(const transfer::UploadItem&) { return {}; }
  static QVariant Bar(const transfer::UploadItem&, int) { return {}; }
};

// A table model over an ItemList. The list tells the model of every change on whatever thread
// made it; the model posts a copy of each change to the GUI thread and applies it there, in the
// order of the changes, to a mirror of the items that the views read. So a worker never touches
// a widget, and a view lags the store only until the GUI thread has handled its events.
//
// The model must be created and destroyed on the GUI thread; the list must outlive the model.
template <typename Item, typename Columns>
class ItemListModel : public QAbstractTableModel, private transfer::ItemListObserver<Item> {
 public:
  explicit ItemListModel(transfer::ItemList<Item>& list, QObject* parent = nullptr)
      : QAbstractTableModel(parent), list_(list), headers_(Columns::Headers()) {
    // The observer is added before the first copy is taken, so no change falls between the
    // two: a change made meanwhile arrives as a queued notice after the copy.
    list_.AddObserver(this);
    items_ = list_.Items();
  }
  ~ItemListModel() override { list_.RemoveObserver(this); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : Columns::kCount;
  }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(items_.size())) return {};
    const Item& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        if (index.column() == Columns::kNoteColumn) {
          auto note = notes_.find(item.Id);
          if (note != notes_.end()) return note->second;
        }
        return Columns::Display(item, index.column());
      case ItemRole::kRaw:
        return Columns::Raw(item, index.column());
      case ItemRole::kRowId:
        return QVariant::fromValue<quint64>(item.Id);
      case ItemRole::kState:
        return static_cast<int>(item.State);
      case Qt::TextAlignmentRole:
        return Columns::Alignment(index.column());
      case Qt::ForegroundRole:
        return Columns::Foreground(item);
      case ItemRole::kBarText:
      case ItemRole::kBarFigures:
        return index.column() == Columns::kNoteColumn && notes_.count(item.Id) == 0
                   ? Columns::Bar(item, role)
                   : QVariant();
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
    if (role == Qt::TextAlignmentRole) return Columns::Alignment(section);
    if (role != Qt::DisplayRole) return {};
    return headers_.at(section);
  }

  transfer::ItemList<Item>& List() const { return list_; }
  // A text the view shows over the item's own in the note column while the window works on the
  // item ("删除文件中"); an empty text removes it. The store does not change.
  void SetNote(std::uint64_t id, const QString& note) {
    if (note.isEmpty()) {
      notes_.erase(id);
    } else {
      notes_[id] = note;
    }
    const int row = MirrorIndexOf(-1, id);
    if (row >= 0)
      emit dataChanged(index(row, Columns::kNoteColumn), index(row, Columns::kNoteColumn));
  }

  // The id of the mirrored item at `row`; 0 when there is none.
  std::uint64_t RowId(int row) const {
    if (row < 0 || row >= static_cast<int>(items_.size())) return 0;
    return items_[static_cast<std::size_t>(row)].Id;
  }

 private:
  // Observer calls, with the list's lock held, on the changing thread. Each notice is posted
  // with this model as context: if the model is gone first, Qt drops it. Notices keep the order
  // of the list's lock, under which they are posted.
  void ItemInserted(int index, const Item& item) override {
    Post([this, index, item]() mutable { ApplyInsert(index, std::move(item)); });
  }
  void ItemRemoved(int index, std::uint64_t id) override {
    Post([this, index, id] { ApplyRemove(index, id); });
  }
  void ItemChanged(int index, const Item& item) override {
    Post([this, index, item]() mutable { ApplyChange(index, std::move(item)); });
  }
  void ItemsReset(const std::vector<Item>& items) override {
    Post([this, items]() mutable { ApplyReset(std::move(items)); });
  }
  template <typename Apply>
  void Post(Apply&& apply) {
    QMetaObject::invokeMethod(this, std::forward<Apply>(apply), Qt::QueuedConnection);
  }

  int MirrorIndexOf(int hint, std::uint64_t id) const {
    if (hint >= 0 && hint < static_cast<int>(items_.size()) &&
        items_[static_cast<std::size_t>(hint)].Id == id) {
      return hint;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].Id == id) return static_cast<int>(i);
    }
    return -1;
  }
  void ApplyInsert(int index, Item item) {
    // An item already mirrored (it came with the first copy) is not added twice.
    if (MirrorIndexOf(-1, item.Id) >= 0) return;
    const int size = static_cast<int>(items_.size());
    if (index < 0 || index > size) index = size;
    beginInsertRows(QModelIndex(), index, index);
    items_.insert(items_.begin() + index, std::move(item));
    endInsertRows();
  }
  void ApplyRemove(int index, std::uint64_t id) {
    index = MirrorIndexOf(index, id);
    if (index < 0) return;
    beginRemoveRows(QModelIndex(), index, index);
    notes_.erase(id);
    items_.erase(items_.begin() + index);
    endRemoveRows();
  }
  void ApplyChange(int index, Item item) {
    index = MirrorIndexOf(index, item.Id);
    if (index < 0) return;
    items_[static_cast<std::size_t>(index)] = std::move(item);
    emit dataChanged(this->index(index, 0), this->index(index, Columns::kCount - 1));
  }
  void ApplyReset(std::vector<Item> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
  }

  transfer::ItemList<Item>& list_;
  QStringList headers_;
  std::vector<Item> items_;
  std::map<std::uint64_t, QString> notes_;
};

using DownloadListModel = ItemListModel<transfer::DownloadItem, DownloadColumns>;
using UploadListModel = ItemListModel<transfer::UploadItem, UploadColumns>;

}  // namespace qitong::ui
