// Tests of the model that shows a transfer list: changes made on worker threads reach the view
// on the GUI thread, in order, and the model ends equal to the store.
#include <QtTest>

#include <thread>

#include "core/text.h"
#include "transfer/row_list.h"
#include "ui/row_list_model.h"
#include "ui/text_codec.h"

using namespace qitong;
using namespace qitong::ui;
using core::literals::operator""_gbk;

namespace {

// The model's rows as texts, for comparing with the store.
std::vector<std::vector<std::string>> ModelRows(const RowListModel& model) {
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    std::vector<std::string> cells;
    for (int column = 0; column < model.columnCount(); ++column) {
      // Converted back from QString to the store's byte encoding, so that the cells compare equal
      // byte for byte.
      cells.push_back(FromQString(model.data(model.index(row, column)).toString()));
    }
    rows.push_back(cells);
  }
  return rows;
}

// Takes only the cells and leaves out the row ids, which gives the same shape as ModelRows().
std::vector<std::vector<std::string>> StoreRows(const transfer::RowList& list) {
  std::vector<std::vector<std::string>> rows;
  for (const transfer::ListRow& row : list.Rows()) rows.push_back(row.Cells);
  return rows;
}

}  // namespace

class RowListModelTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows are checked right after construction without running events, so the constructor
  // itself must load them. RowId() must give the store's own id, not the position.
  void startsWithTheRowsAlreadyThere() {
    transfer::RowList list("list", 3);
    list.Append({"1", "甲"_gbk, "a"});
    list.Append({"2", "乙"_gbk, "b"});
    RowListModel model(list, {"序号", "名", "x"});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("乙"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    QCOMPARE(model.RowId(0), list.RowAt(0)->Id);
  }

  void workerChangesArriveInOrderOnTheGuiThread() {
    transfer::RowList list("list", 3);
    RowListModel model(list, {"a", "b", "c"});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    std::thread worker([&list] {
      for (int i = 0; i < 200; ++i) list.AppendNumbered({"", "文件"_gbk + std::to_string(i), "0%"});
      // Touches rows 0, 3, up to 198. These positions are right only before the removals, so
      // applying the changes out of order would leave different rows in the model.
      for (int i = 0; i < 200; i += 3) list.SetCell(i, 2, "100%");
      for (int i = 0; i < 50; ++i) list.RemoveAt(0);
      list.Insert(0, {"x", "top", "y"});
      list.Renumber();
    });
    // join() runs no events on the GUI thread, so all the worker's changes are still waiting when
    // the row count is checked.
    worker.join();
    // Nothing reached the model on the worker's thread.
    QCOMPARE(model.rowCount(), 0);
    // 200 appended, 50 removed and 1 inserted leave 151 rows.
    QTRY_COMPARE(model.rowCount(), 151);
    QCOMPARE(ModelRows(model), StoreRows(list));
    // Each appended row has to be announced as an insertion; a single model reset would give none.
    QVERIFY(inserted.count() >= 200);
  }

  void aResetReplacesEverything() {
    transfer::RowList list("list", 2);
    list.Append({"1", "old"});
    RowListModel model(list, {"a", "b"});
    std::thread worker([&list] { list.ResetRows({{"1", "新"_gbk}, {"2", "行"_gbk}}); });
    worker.join();
    // The model starts with one row, so a count of two cannot be met before the reset arrives.
    QTRY_COMPARE(model.rowCount(), 2);
    QCOMPARE(ModelRows(model), StoreRows(list));
  }
};

QTEST_MAIN(RowListModelTest)
#include "row_list_model_test.moc"
