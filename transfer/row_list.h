// RowList: one transfer list (download, completed or upload list) as a store of text rows that
// a worker and the user interface share.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qitong::transfer {

// One row: its text cells in column order (code page 936) and an id that stays the same for the
// row's whole life in its list, so that a row can be found again after others moved.
struct ListRow {
  std::uint64_t Id = 0;
  std::vector<std::string> Cells;

  const std::string& Cell(int column) const { return Cells.at(static_cast<std::size_t>(column)); }
};

// Receives every change of a RowList. The calls are made on the thread that changed the list,
// with the list's lock held, in the order of the changes: an implementation must not call back
// into the list and should only record or queue a copy (the GUI adapter posts the values to the
// user-interface thread and applies them there in the same order).
class RowListObserver {
 public:
  virtual ~RowListObserver() = default;
  virtual void RowInserted(int index, const ListRow& row) = 0;
  virtual void RowRemoved(int index, std::uint64_t id) = 0;
  virtual void CellChanged(int index, std::uint64_t id, int column, const std::string& text) = 0;
  // The whole content was replaced (Clear, bulk loads).
  virtual void RowsReset(const std::vector<ListRow>& rows) = 0;
};

// A list of rows guarded by one mutex. The order of the rows is the order of work. Every member
// may be called from any thread; each call is atomic. Indexes are 0-based; calls given an index
// or id that does not (or no longer) exist change nothing and return false / nullopt / -1.
// Cells beyond the column count are dropped, missing cells are empty.
class RowList {
 public:
  RowList(std::string name, int columnCount);
  RowList(const RowList&) = delete;
  RowList& operator=(const RowList&) = delete;

  // The control name of the list ("超级列表框_下载列表", ...), code page 936.
  const std::string& Name() const { return name_; }
  int ColumnCount() const { return columnCount_; }

  int Count() const;
  bool Empty() const { return Count() == 0; }
  std::vector<ListRow> Rows() const;
  std::optional<ListRow> RowAt(int index) const;
  std::optional<ListRow> RowById(std::uint64_t id) const;
  int IndexOf(std::uint64_t id) const;
  std::string CellAt(int index, int column) const;  // empty text when absent

  // Appends a row; returns its new id.
  std::uint64_t Append(std::vector<std::string> cells);
  // Appends a row whose cell `serialColumn` is the decimal of its new index + 1 (the "序号" rule
  // of every append in the system), atomically with the append. Returns the new id.
  std::uint64_t AppendNumbered(std::vector<std::string> cells, int serialColumn = 0);
  // Inserts a row at `index` (clamped into 0..Count()). Returns its id.
  std::uint64_t Insert(int index, std::vector<std::string> cells);
  // Inserts at `index` unless a row's cell `column` already contains `key` (FindRowContaining
  // rules); returns the new id, or 0 when such a row exists. The test and the insert are one
  // step.
  std::uint64_t InsertUnlessContaining(int index, int column, std::string_view key, bool ignoreCase,
                                       std::vector<std::string> cells);

  bool RemoveAt(int index);
  bool RemoveById(std::uint64_t id);
  void Clear();
  // Replaces every row by `rows` (ids are given anew). One RowsReset notification.
  void ResetRows(std::vector<std::vector<std::string>> rows);
  // Appends many rows with one RowsReset notification (bulk loading).
  void AppendRows(std::vector<std::vector<std::string>> rows);

  bool SetCell(int index, int column, std::string text);
  bool SetCellById(std::uint64_t id, int column, std::string text);
  // Sets cell `serialColumn` of every row to its index + 1.
  void Renumber(int serialColumn = 0);

  // Index of the first row whose cell `column` contains `text` as a substring (code-936 aware,
  // ASCII letters folded when `ignoreCase`); -1 when none. An empty text is contained in every
  // non-empty cell only.
  int FindRowContaining(int column, std::string_view text, bool ignoreCase) const;

  // Observers are told of every later change. The observer must outlive its registration.
  void AddObserver(RowListObserver* observer);
  void RemoveObserver(RowListObserver* observer);

 private:
  ListRow MakeRow(std::vector<std::string> cells);
  int FindLocked(int column, std::string_view text, bool ignoreCase) const;
  int IndexOfLocked(std::uint64_t id) const;
  std::uint64_t InsertLocked(int index, std::vector<std::string> cells);
  bool RemoveLocked(int index);
  bool SetCellLocked(int index, int column, std::string text);
  void NotifyReset();

  const std::string name_;
  const int columnCount_;
  mutable std::mutex mutex_;
  std::vector<ListRow> rows_;
  std::uint64_t nextId_ = 1;
  std::vector<RowListObserver*> observers_;
};

}  // namespace qitong::transfer
