// RowList: one transfer list as a store of text rows shared by a worker and the user interface.
#include "transfer/row_list.h"

#include <algorithm>

#include "core/text.h"

namespace qitong::transfer {

// Keeps an ordered list of text rows behind one mutex and tells the registered observers about
// each change before the lock is released. Public methods take the lock and mostly leave the work
// to the Locked helpers, which expect it to be held; std::mutex is not recursive, so a helper must
// not call a public method that locks. New rows pass through MakeRow, which fixes their width at
// columnCount_, so a checked column can index any row's cells. Row readers get copies, never
// references into rows_.
RowList::RowList(std::string name, int columnCount)
    : name_(std::move(name)), columnCount_(columnCount) {}

int RowList::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::vector<ListRow> RowList::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

std::optional<ListRow> RowList::RowAt(int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(index)];
}

std::optional<ListRow> RowList::RowById(std::uint64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int index = IndexOfLocked(id);
  if (index < 0) return std::nullopt;
  return rows_[static_cast<std::size_t>(index)];
}

int RowList::IndexOf(std::uint64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return IndexOfLocked(id);
}

std::string RowList::CellAt(int index, int column) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
  if (column < 0 || column >= columnCount_) return {};
  return rows_[static_cast<std::size_t>(index)].Cells[static_cast<std::size_t>(column)];
}

std::uint64_t RowList::Append(std::vector<std::string> cells) {
  std::lock_guard<std::mutex> lock(mutex_);
  return InsertLocked(static_cast<int>(rows_.size()), std::move(cells));
}

std::uint64_t RowList::AppendNumbered(std::vector<std::string> cells, int serialColumn) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A row given too few cells is widened first, so that the serial has a place to go.
  if (cells.size() <= static_cast<std::size_t>(serialColumn)) {
    cells.resize(static_cast<std::size_t>(serialColumn) + 1);
  }
  // The number comes from the row count, not from the last serial. With rows "1", "2", "3" and the
  // first removed, the next append is again "3", until Renumber puts the column in order.
  cells[static_cast<std::size_t>(serialColumn)] = std::to_string(rows_.size() + 1);
  return InsertLocked(static_cast<int>(rows_.size()), std::move(cells));
}

std::uint64_t RowList::Insert(int index, std::vector<std::string> cells) {
  std::lock_guard<std::mutex> lock(mutex_);
  return InsertLocked(index, std::move(cells));
}

std::uint64_t RowList::InsertUnlessContaining(int index, int column, std::string_view key,
                                              bool ignoreCase, std::vector<std::string> cells) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 0 can stand for "already there" because nextId_ starts at 1. A column out of range matches
  // nothing, so the row is then inserted untested.
  if (FindLocked(column, key, ignoreCase) >= 0) return 0;
  return InsertLocked(index, std::move(cells));
}

bool RowList::RemoveAt(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  return RemoveLocked(index);
}

bool RowList::RemoveById(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unknown id turns into index -1, which RemoveLocked refuses.
  return RemoveLocked(IndexOfLocked(id));
}

void RowList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_.clear();
  NotifyReset();
}

void RowList::ResetRows(std::vector<std::vector<std::string>> rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  // nextId_ is not set back, so an id kept from before the reset does not match one of the new
  // rows.
  rows_.clear();
  rows_.reserve(rows.size());
  for (auto& cells : rows) rows_.push_back(MakeRow(std::move(cells)));
  NotifyReset();
}

void RowList::AppendRows(std::vector<std::vector<std::string>> rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_.reserve(rows_.size() + rows.size());
  for (auto& cells : rows) rows_.push_back(MakeRow(std::move(cells)));
  // Observers get the full list here, the old rows included, instead of one RowInserted for each
  // new row.
  NotifyReset();
}

bool RowList::SetCell(int index, int column, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SetCellLocked(index, column, std::move(text));
}

bool RowList::SetCellById(std::uint64_t id, int column, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SetCellLocked(IndexOfLocked(id), column, std::move(text));
}

void RowList::Renumber(int serialColumn) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    std::string serial = std::to_string(i + 1);
    // Cells that are already right are skipped to spare the observers: after the first of five
    // rows is removed, four CellChanged calls go out, and a list in order sends none.
    if (rows_[i].Cells[static_cast<std::size_t>(serialColumn)] != serial) {
      SetCellLocked(static_cast<int>(i), serialColumn, std::move(serial));
    }
  }
}

int RowList::FindRowContaining(int column, std::string_view text, bool ignoreCase) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FindLocked(column, text, ignoreCase);
}

void RowList::AddObserver(RowListObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.push_back(observer);
}

void RowList::RemoveObserver(RowListObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops every registration of this pointer. Notifications are sent under the same lock, so once
  // this returns none is still running for the observer.
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

ListRow RowList::MakeRow(std::vector<std::string> cells) {
  cells.resize(static_cast<std::size_t>(columnCount_));
  return ListRow{nextId_++, std::move(cells)};
}

int RowList::FindLocked(int column, std::string_view text, bool ignoreCase) const {
  if (column < 0 || column >= columnCount_) return -1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::string& cell = rows_[i].Cells[static_cast<std::size_t>(column)];
    if (core::FindText(cell, text, 1, ignoreCase) > 0) return static_cast<int>(i);
  }
  return -1;
}

// Rows can be inserted anywhere, so rows_ is not sorted by id and has to be scanned from the top.
int RowList::IndexOfLocked(std::uint64_t id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Id == id) return static_cast<int>(i);
  }
  return -1;
}

std::uint64_t RowList::InsertLocked(int index, std::vector<std::string> cells) {
  // With 3 rows, -1 becomes 0 and 10 becomes 3, which is an append. Observers are given the
  // clamped index, the one the row really has.
  index = std::clamp(index, 0, static_cast<int>(rows_.size()));
  ListRow row = MakeRow(std::move(cells));
  auto at = rows_.insert(rows_.begin() + index, std::move(row));
  for (RowListObserver* observer : observers_) observer->RowInserted(index, *at);
  return at->Id;
}

bool RowList::RemoveLocked(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
  // Read before the erase, because afterwards this index belongs to the next row or to none.
  std::uint64_t id = rows_[static_cast<std::size_t>(index)].Id;
  rows_.erase(rows_.begin() + index);
  for (RowListObserver* observer : observers_) observer->RowRemoved(index, id);
  return true;
}

bool RowList::SetCellLocked(int index, int column, std::string text) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
  if (column < 0 || column >= columnCount_) return false;
  ListRow& row = rows_[static_cast<std::size_t>(index)];
  row.Cells[static_cast<std::size_t>(column)] = std::move(text);
  for (RowListObserver* observer : observers_) {
    // The text is taken from the row, since the parameter has been moved from by now.
    observer->CellChanged(index, row.Id, column, row.Cells[static_cast<std::size_t>(column)]);
  }
  return true;
}

void RowList::NotifyReset() {
  for (RowListObserver* observer : observers_) observer->RowsReset(rows_);
}

}  // namespace qitong::transfer
