// ItemList: one transfer list (download, completed or upload list) as a store of typed items
// that a worker and the front ends share.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "transfer/transfer_item.h"

namespace qitong::transfer {

// Receives every change of an ItemList. The calls are made on the thread that changed the list,
// with the list's lock held, in the order of the changes: an implementation must not call back
// into the list and should only record or queue a copy (the GUI model posts the values to the
// user-interface thread and applies them there in the same order).
// The key an item is found by in ItemList::HoldsKey: a download's share link (duplicates are
// found on it); uploads have none. An empty key is never indexed.
inline const std::string& ItemKeyOf(const DownloadItem& item) { return item.ShareLink; }
inline const std::string& ItemKeyOf(const UploadItem&) {
  static const std::string none;
  return none;
}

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
// others moved. Finding an item by id or by key takes constant time (the indexes are kept along
// with every change), so that a list of 100,000 items is filled and emptied in linear time.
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
    return std::vector<Item>(items_.begin(), items_.end());
  }
  // Calls `visit(items)` with the list's lock held (keep it short, and call nothing of the list
  // from it) and returns the revision the items are at. `items` is a sequence of the items in
  // order (size(), iteration, operator[]).
  template <typename Visit>
  std::uint64_t VisitItems(Visit&& visit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    visit(static_cast<const std::deque<Item>&>(items_));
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
  // A copy of the first item that `matches` (the list is not copied); nullopt when none.
  std::optional<Item> FirstMatching(const Predicate& matches) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = FindLocked(matches);
    if (index < 0) return std::nullopt;
    return items_[static_cast<std::size_t>(index)];
  }
  // True when an item's key (ItemKeyOf) is `key`, compared whole, byte for byte. Never true for
  // an empty key.
  bool HoldsKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !key.empty() && keys_.find(std::string(key)) != keys_.end();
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
  // Inserts at `index` (as InsertUnless) unless an item holds `key` (as HoldsKey); returns the
  // new id, or 0 when such an item exists. The test and the insert are one step.
  std::uint64_t InsertUnlessHeld(int index, std::string_view key, Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!key.empty() && keys_.find(std::string(key)) != keys_.end()) return 0;
    return InsertLocked(index, std::move(item));
  }
  // Appends `item` numbered (as AppendNumbered) unless an item holds its key (as HoldsKey; an
  // item without a key is always appended). The test and the append are one step. Returns the
  // new id, or 0 when such an item exists.
  std::uint64_t AppendNumberedUnlessHeld(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string& key = ItemKeyOf(item);
    if (!key.empty() && keys_.find(key) != keys_.end()) return 0;
    item.Serial = static_cast<int>(items_.size()) + 1;
    return InsertLocked(static_cast<int>(items_.size()), std::move(item));
  }

  bool RemoveById(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = IndexOfLocked(id);
    if (index < 0) return false;
    ForgetKeyLocked(items_[static_cast<std::size_t>(index)]);
    positions_.erase(id);
    if (index == 0) {
      // The worker takes items from the top: no other position moves in the index.
      items_.pop_front();
      ++base_;
    } else {
      items_.erase(items_.begin() + index);
      ReindexFromLocked(static_cast<std::size_t>(index));
    }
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
    positions_.clear();
    base_ = 0;
    keys_.clear();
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
    ForgetKeyLocked(item);
    change(item);
    item.Id = id;
    NoteKeyLocked(item);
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
    const auto found = positions_.find(id);
    return found == positions_.end() ? -1 : static_cast<int>(found->second - base_);
  }
  // The positions of the items from `from` on, after they moved.
  void ReindexFromLocked(std::size_t from) {
    for (std::size_t i = from; i < items_.size(); ++i) {
      positions_[items_[i].Id] = base_ + static_cast<std::int64_t>(i);
    }
  }
  void NoteKeyLocked(const Item& item) {
    const std::string& key = ItemKeyOf(item);
    if (!key.empty()) ++keys_[key];
  }
  void ForgetKeyLocked(const Item& item) {
    const std::string& key = ItemKeyOf(item);
    if (key.empty()) return;
    const auto found = keys_.find(key);
    if (found != keys_.end() && --found->second == 0) keys_.erase(found);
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
    NoteKeyLocked(item);
    const std::uint64_t id = item.Id;
    if (index == 0 && !items_.empty()) {
      // The completed list takes new items at the top: no other position moves in the index.
      items_.push_front(std::move(item));
      positions_[id] = --base_;
    } else {
      items_.insert(items_.begin() + index, std::move(item));
      ReindexFromLocked(static_cast<std::size_t>(index));
    }
    ++revision_;
    for (Observer* observer : observers_)
      observer->ItemInserted(index, items_[static_cast<std::size_t>(index)]);
    return id;
  }
  void AppendLocked(std::vector<Item> items) {
    for (Item& item : items) {
      item.Id = nextId_++;
      NoteKeyLocked(item);
      positions_[item.Id] = base_ + static_cast<std::int64_t>(items_.size());
      items_.push_back(std::move(item));
    }
    ++revision_;
    if (observers_.empty()) return;
    const std::vector<Item> all(items_.begin(), items_.end());
    for (Observer* observer : observers_) observer->ItemsReset(all);
  }

  static std::uint64_t NextInstance() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
  }

  const std::string name_;
  const std::uint64_t instance_;
  mutable std::mutex mutex_;
  std::uint64_t revision_ = 0;
  // A deque: items leave at the top (the download list) and come in there (the completed list)
  // without moving the others.
  std::deque<Item> items_;
  // id -> position; an item's index in items_ is its position - base_ (base_ follows the items
  // that leave or come at the top, so that the others keep their positions).
  std::unordered_map<std::uint64_t, std::int64_t> positions_;
  std::int64_t base_ = 0;
  std::unordered_map<std::string, int> keys_;  // key -> items holding it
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

// The duplicate test of the download lists: the item's share link is `link`, compared whole and
// byte for byte (share codes differ by case alone: ".../iAbc" and ".../iabc" are two files, and
// ".../iXyz1" is not ".../iXyz12"). An empty link matches nothing.
bool HoldsLink(const DownloadItem& item, std::string_view link);

}  // namespace qitong::transfer
