// ItemList: one transfer list (download, completed or upload list) as a store of typed items
// that a worker and the front ends share.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transfer/transfer_item.h"

namespace qitong::transfer {

// Receives every change of an ItemList. The calls are made on the thread that changed the list,
// with the list's lock held, in the order of the changes: an implementation must not call back
// into the list and should only record or queue a copy (the GUI model posts the values to the
// user-interface thread and applies them there in the same order).
template <typename Item>
class ItemListObserver {
 public:
  virtual ~ItemListObserver() = default;
  virtual void ItemInserted(int index, const Item& item) = 0;
  virtual void ItemRemoved(int index, std::uint64_t id) = 0;
  virtual void ItemChanged(int index, const Item& item) = 0;
  // The whole content was replaced (Clear, bulk loads).
  virtual void ItemsReset(const std::vector<Item>& items) = 0;
};

// A list of items guarded by one mutex. The order of the items is the order of work. Every
// member may be called from any thread; each call is atomic. Indexes are 0-based; calls given an
// index or id that does not (or no longer) exist change nothing and return false / nullopt / -1.
// Each item gets an id of its own when it enters the list, so that it can be found again after
// others moved.
template <typename Item>
class ItemList {
 public:
  using Observer = ItemListObserver<Item>;
  using Predicate = std::function<bool(const Item&)>;

  // `name` is the key the list is saved under (code page 936).
  explicit ItemList(std::string name) : name_(std::move(name)), instance_(NextInstance()) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  const std::string& Name() const { return name_; }

  // With `on`, every removal renumbers the items that follow (Serial = position, 1 for the
  // first), in the same step, so the numbers shown have no gaps. Off by default.
  void KeepNumbered(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepNumbered_ = on;
  }

  int Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(items_.size());
  }
  bool Empty() const { return Count() == 0; }
  std::vector<Item> Items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }
  // Calls `visit(items)` with the list's lock held (keep it short, and call nothing of the list
  // from it) and returns the revision the items are at.
  template <typename Visit>
  std::uint64_t VisitItems(Visit&& visit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    visit(static_cast<const std::vector<Item>&>(items_));
    return revision_;
  }
  // Grows with every change of the list (rows and cells). With Instance(), which no other list of
  // the process shares, it tells a saver that the list is still as it saved it.
  std::uint64_t Revision() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return revision_;
  }
  std::uint64_t Instance() const { return instance_; }
  std::optional<Item> At(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int>(items_.size())) return std::nullopt;
    return items_[static_cast<std::size_t>(index)];
  }
  std::optional<Item> ById(std::uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = IndexOfLocked(id);
    if (index < 0) return std::nullopt;
    return items_[static_cast<std::size_t>(index)];
  }
  int IndexOf(std::uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return IndexOfLocked(id);
  }
  // Index of the first item that `matches`; -1 when none.
  int Find(const Predicate& matches) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return FindLocked(matches);
  }

  // Appends `item` with Serial = its new position (the "序号" rule of every append), atomically
  // with the append. Returns its new id.
  std::uint64_t AppendNumbered(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    item.Serial = static_cast<int>(items_.size()) + 1;
    return InsertLocked(static_cast<int>(items_.size()), std::move(item));
  }
  // Inserts at `index` (clamped into 0..Count()) unless an item `matches` (the test and the
  // insert are one step); returns the new id, or 0 when such an item exists.
  std::uint64_t InsertUnless(int index, const Predicate& matches, Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (matches && FindLocked(matches) >= 0) return 0;
    return InsertLocked(index, std::move(item));
  }

  bool RemoveById(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = IndexOfLocked(id);
    if (index < 0) return false;
    items_.erase(items_.begin() + index);
    ++revision_;
    for (Observer* observer : observers_) observer->ItemRemoved(index, id);
    if (keepNumbered_) RenumberLocked();
    return true;
  }
  void Clear() { Reset({}); }
  // Replaces every item by `items` (ids are given anew). One ItemsReset notification.
  void Reset(std::vector<Item> items) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
    AppendLocked(std::move(items));
  }
  // Appends many items with one ItemsReset notification (bulk loading).
  void AppendAll(std::vector<Item> items) {
    std::lock_guard<std::mutex> lock(mutex_);
    AppendLocked(std::move(items));
  }

  // Changes the item `id` in place (its id stays); one ItemChanged notification. False when the
  // item is gone.
  template <typename Change>
  bool Update(std::uint64_t id, Change&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = IndexOfLocked(id);
    if (index < 0) return false;
    Item& item = items_[static_cast<std::size_t>(index)];
    change(item);
    item.Id = id;
    ++revision_;
    for (Observer* observer : observers_) observer->ItemChanged(index, item);
    return true;
  }
  // Sets the Serial of every item to its position (1 for the first).
  void Renumber() {
    std::lock_guard<std::mutex> lock(mutex_);
    RenumberLocked();
  }

  // Observers are told of every later change. The observer must outlive its registration.
  void AddObserver(Observer* observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.push_back(observer);
  }
  void RemoveObserver(Observer* observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  }

 private:
  void RenumberLocked() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      Item& item = items_[i];
      if (item.Serial == static_cast<int>(i) + 1) continue;
      item.Serial = static_cast<int>(i) + 1;
      ++revision_;
      for (Observer* observer : observers_) observer->ItemChanged(static_cast<int>(i), item);
    }
  }
  int IndexOfLocked(std::uint64_t id) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].Id == id) return static_cast<int>(i);
    }
    return -1;
  }
  int FindLocked(const Predicate& matches) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (matches(items_[i])) return static_cast<int>(i);
    }
    return -1;
  }
  std::uint64_t InsertLocked(int index, Item item) {
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    item.Id = nextId_++;
    auto at = items_.insert(items_.begin() + index, std::move(item));
    ++revision_;
    for (Observer* observer : observers_) observer->ItemInserted(index, *at);
    return at->Id;
  }
  void AppendLocked(std::vector<Item> items) {
    items_.reserve(items_.size() + items.size());
    for (Item& item : items) {
      item.Id = nextId_++;
      items_.push_back(std::move(item));
    }
    ++revision_;
    for (Observer* observer : observers_) observer->ItemsReset(items_);
  }

  static std::uint64_t NextInstance() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
  }

  const std::string name_;
  const std::uint64_t instance_;
  mutable std::mutex mutex_;
  std::uint64_t revision_ = 0;
  std::vector<Item> items_;
  std::uint64_t nextId_ = 1;
  bool keepNumbered_ = false;
  std::vector<Observer*> observers_;
};

using DownloadList = ItemList<DownloadItem>;
using UploadList = ItemList<UploadItem>;

// The keys the lists are saved under, code page 936.
std::string DownloadListName();   // 超级列表框_下载列表
std::string CompletedListName();  // 超级列表框_下载完成
std::string UploadListName();     // 超级列表框_上传列表

// The duplicate test of the download lists: the item's share link contains `link` (ASCII letters
// compared without case, code page 936 aware). An empty link matches every non-empty one.
bool HoldsLink(const DownloadItem& item, std::string_view link);

}  // namespace qitong::transfer
