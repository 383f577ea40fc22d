// Tests of the model that shows a transfer list: changes made on worker threads reach the view
// on the GUI thread, in order, and the model ends equal to the store; display texts and raw
// values; the progress column drawn as a bar.
#include <QtTest>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/text.h"
#include "transfer/saved_lists.h"
#include "ui/item_list_model.h"
#include "ui/progress_delegate.h"
#include "ui/text_codec.h"
#include "ui/transfer_list_proxy.h"

using namespace qitong;
using namespace qitong::ui;
using core::literals::operator""_gbk;

namespace {

// The model's rows as texts, for comparing with the store.
std::vector<std::vector<std::string>> ModelRows(const DownloadListModel& model) {
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    std::vector<std::string> cells;
    for (int column = 0; column < transfer::DownloadColumn::kCount; ++column) {
      cells.push_back(FromQString(model.data(model.index(row, column)).toString()));
    }
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::vector<std::string>> StoreRows(const transfer::DownloadList& list) {
  std::vector<std::vector<std::string>> rows;
  for (const transfer::DownloadItem& item : list.Items()) rows.push_back(DownloadCells(item));
  return rows;
}

transfer::DownloadItem Item(const std::string& name) {
  return transfer::WaitingDownload(name, "", "https://s.example/i" + name, "", "/dl/", "");
}

}  // namespace

class ItemListModelTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithTheItemsAlreadyThere() {
    transfer::DownloadList list("list");
    list.AppendNumbered(Item("甲"_gbk));
    list.AppendNumbered(Item("乙"_gbk));
    DownloadListModel model(list);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 9);  // the eight saved columns, then 状态
    QCOMPARE(model.data(model.index(1, DownloadColumns::kFileName)).toString(),
             QStringLiteral("乙"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    QCOMPARE(model.RowId(0), list.At(0)->Id);
  }

  // The display role gives the list's text, the raw role the value behind it.
  void rawValuesStandBehindTheTexts() {
    transfer::DownloadList list("list");
    transfer::DownloadItem running = Item("a");
    running.State = transfer::ItemState::kRunning;
    running.TotalBytes = 3221225472LL;
    running.ReceivedBytes = 1073741824LL;
    list.AppendNumbered(running);
    list.AppendNumbered(Item("b"));
    DownloadListModel model(list);
    const QModelIndex size = model.index(0, DownloadColumns::kFileSize);
    const QModelIndex progress = model.index(0, DownloadColumns::kProgress);
    QCOMPARE(model.data(size).toString(), QStringLiteral("3 GB"));
    QCOMPARE(model.data(size, ItemRole::kRaw).toLongLong(), 3221225472LL);
    QCOMPARE(model.data(progress).toString(), QStringLiteral("33.33%"));
    QCOMPARE(model.data(progress, ItemRole::kRaw).toDouble(), 1.0 / 3.0);
    QCOMPARE(model.data(progress, ItemRole::kState).toInt(),
             static_cast<int>(transfer::ItemState::kRunning));
    // A waiting item has no progress yet and no measured size.
    QCOMPARE(model.data(model.index(1, DownloadColumns::kProgress)).toString(),
             QStringLiteral("等待下载"));
    QVERIFY(!model.data(model.index(1, DownloadColumns::kProgress), ItemRole::kRaw).isValid());
    QVERIFY(!model.data(model.index(1, DownloadColumns::kFileSize), ItemRole::kRaw).isValid());
  }

  // The status column says where each row stands, a failure with its reason in full.
  void theStatusColumnSaysWhereEachRowStands_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("status");
    using transfer::ItemState;
    QTest::newRow("waiting") << int(ItemState::kWaiting) << false << QStringLiteral("等待");
    QTest::newRow("held") << int(ItemState::kWaiting) << true << QStringLiteral("已停止");
    QTest::newRow("running") << int(ItemState::kRunning) << false << QStringLiteral("正在下载");
    QTest::newRow("stopped") << int(ItemState::kStopped) << false << QStringLiteral("已停止");
    QTest::newRow("done") << int(ItemState::kDone) << false << QStringLiteral("已完成");
    QTest::newRow("failed") << int(ItemState::kFailed) << false
                            << QStringLiteral("失败：下载地址已失效：文件已被删除");
  }
  void theStatusColumnSaysWhereEachRowStands() {
    QFETCH(int, state);
    QFETCH(bool, held);
    QFETCH(QString, status);
    transfer::DownloadList list("list");
    transfer::DownloadItem item = Item("a");
    item.State = static_cast<transfer::ItemState>(state);
    item.Held = held;
    if (item.State == transfer::ItemState::kFailed) {
      item.FailureText = "下载地址已失效：文件已被删除"_gbk;
    }
    list.AppendNumbered(item);
    DownloadListModel model(list);
    QCOMPARE(model.headerData(DownloadColumns::kStatus, Qt::Horizontal).toString(),
             QStringLiteral("状态"));
    QCOMPARE(model.data(model.index(0, DownloadColumns::kStatus)).toString(), status);
  }

  // A failed row's text reads on a light list and on a dark one (a dark desktop theme).
  void aFailedRowReadsOnLightAndDarkLists_data() {
    QTest::addColumn<QColor>("base");
    QTest::newRow("light") << QColor(0xff, 0xff, 0xff);
    QTest::newRow("dark grey") << QColor(0x2b, 0x2b, 0x2b);
    QTest::newRow("black") << QColor(0, 0, 0);
  }
  void aFailedRowReadsOnLightAndDarkLists() {
    QFETCH(QColor, base);
    const QPalette before = QGuiApplication::palette();
    QPalette palette = before;
    palette.setColor(QPalette::Base, base);
    QApplication::setPalette(palette);
    transfer::DownloadList list("list");
    transfer::DownloadItem failed = Item("甲"_gbk);
    failed.State = transfer::ItemState::kFailed;
    failed.FailureText = "不能打开该URL!"_gbk;
    list.AppendNumbered(failed);
    DownloadListModel model(list);
    const QColor text =
        model.data(model.index(0, DownloadColumns::kFileName), Qt::ForegroundRole)
            .value<QBrush>()
            .color();
    QApplication::setPalette(before);
    // Contrast as the accessibility guidelines measure it: 4.5 or more reads as body text.
    const auto luminance = [](const QColor& c) {
      const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
             0.0722 * channel(c.blueF());
    };
    const double a = luminance(text);
    const double b = luminance(base);
    const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3")
                                             .arg(text.name(), base.name())
                                             .arg(contrast)));
    QVERIFY(text.red() > text.green());  // still red
  }

  void workerChangesArriveInOrderOnTheGuiThread() {
    transfer::DownloadList list("list");
    DownloadListModel model(list);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    std::thread worker([&list] {
      std::vector<std::uint64_t> ids;
      for (int i = 0; i < 200; ++i) ids.push_back(list.AppendNumbered(Item(std::to_string(i))));
      for (int i = 0; i < 200; i += 3) {
        list.Update(ids[static_cast<std::size_t>(i)], [](transfer::DownloadItem& item) {
          item.State = transfer::ItemState::kDone;
          item.TotalBytes = item.ReceivedBytes = 10;
        });
      }
      for (int i = 0; i < 50; ++i) list.RemoveById(ids[static_cast<std::size_t>(i)]);
      list.InsertUnless(0, {}, Item("top"));
      list.Renumber();
    });
    worker.join();
    // Nothing reached the model on the worker's thread.
    QCOMPARE(model.rowCount(), 0);
    QTRY_COMPARE(model.rowCount(), 151);
    QCOMPARE(ModelRows(model), StoreRows(list));
    QVERIFY(inserted.count() >= 200);
  }

  void aResetReplacesEverything() {
    transfer::DownloadList list("list");
    list.AppendNumbered(Item("old"));
    DownloadListModel model(list);
    std::thread worker([&list] { list.Reset({Item("新"_gbk), Item("行"_gbk)}); });
    worker.join();
    QTRY_COMPARE(model.rowCount(), 2);
    QCOMPARE(ModelRows(model), StoreRows(list));
  }

  // A note of the window stands over the item's own text until it is taken away.
  void aNoteCoversTheProgressText() {
    transfer::DownloadList list("list");
    const std::uint64_t id = list.AppendNumbered(Item("a"));
    DownloadListModel model(list);
    model.SetNote(id, QStringLiteral("删除文件中"));
    QCOMPARE(model.data(model.index(0, DownloadColumns::kProgress)).toString(),
             QStringLiteral("删除文件中"));
    model.SetNote(id, QString());
    QCOMPARE(model.data(model.index(0, DownloadColumns::kProgress)).toString(),
             QStringLiteral("等待下载"));
  }

  // The progress cell of a running item is a bar filled to its share, with its text; a waiting
  // item's cell is plain text.
  void theProgressColumnIsDrawnAsABar() {
    transfer::DownloadList list("list");
    transfer::DownloadItem half = Item("a");
    half.State = transfer::ItemState::kRunning;
    half.TotalBytes = 100;
    half.ReceivedBytes = 50;
    list.AppendNumbered(half);
    list.AppendNumbered(Item("b"));
    DownloadListModel model(list);
    QTableView view;
    view.setModel(&model);
    ProgressDelegate delegate;
    view.setItemDelegateForColumn(DownloadColumns::kProgress, &delegate);
    view.setColumnWidth(DownloadColumns::kProgress, 200);
    view.resize(800, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const auto cellImage = [&](int row) {
      const QRect rect = view.visualRect(model.index(row, DownloadColumns::kProgress));
      return view.viewport()->grab(rect).toImage();
    };
    // The bar fills the left half of its cell, the right half stays empty; near the cell's
    // bottom, below any text, a plain cell is background on both sides.
    const auto sidesDiffer = [](const QImage& image) {
      const int y = image.height() - 4;
      return image.pixel(image.width() / 8, y) != image.pixel(image.width() * 7 / 8, y);
    };
    QVERIFY(sidesDiffer(cellImage(0)));
    QVERIFY(!sidesDiffer(cellImage(1)));
  }

  // The running row's progress cell: the percent for its bar, speed and time left beside it,
  // and both in its text (tooltip); a stopped row has no figures.
  void theRunningRowTellsItsSpeedAndTimeLeft() {
    transfer::DownloadList list("list");
    transfer::DownloadItem running = Item("a");
    running.State = transfer::ItemState::kRunning;
    running.TotalBytes = 2097152;
    running.ReceivedBytes = 1048576;
    running.Speed = 524288;
    list.AppendNumbered(running);
    running.State = transfer::ItemState::kStopped;
    list.AppendNumbered(running);
    DownloadListModel model(list);
    const QModelIndex cell = model.index(0, DownloadColumns::kProgress);
    QCOMPARE(cell.data(ItemRole::kBarText).toString(), QStringLiteral("50%"));
    QCOMPARE(cell.data(ItemRole::kBarFigures).toString(), QStringLiteral("512 KB/s  剩余 0:02"));
    QCOMPARE(cell.data().toString(), QStringLiteral("50%  512 KB/s  剩余 0:02"));
    const QModelIndex stopped = model.index(1, DownloadColumns::kProgress);
    QCOMPARE(stopped.data().toString(), QStringLiteral("50%"));
    QCOMPARE(stopped.data(ItemRole::kBarFigures).toString(), QString());
  }

  // The view sorts sizes and progress as numbers (what is not known yet first) and names in
  // the locale's order; unsorted, and for equal keys, it keeps the list's order.
  void theSortProxyOrdersByRawValues_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::newRow("size") << int(DownloadColumns::kFileSize)
                          << QStringList{"d", "c", "b", "a"};
    QTest::newRow("progress") << int(DownloadColumns::kProgress)
                              << QStringList{"d", "c", "a", "b"};
    QTest::newRow("name") << int(DownloadColumns::kFileName)
                          << QStringList{"a", "b", "c", "d"};
    QTest::newRow("unsorted") << -1 << QStringList{"b", "a", "d", "c"};
  }

  void theSortProxyOrdersByRawValues() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    transfer::DownloadList list("list");
    const auto add = [&list](const char* name, std::int64_t total, std::int64_t received,
                             transfer::ItemState state) {
      transfer::DownloadItem item = Item(name);
      item.TotalBytes = total;
      item.ReceivedBytes = received;
      item.State = state;
      list.AppendNumbered(item);
    };
    add("b", 9 * 1024, 9 * 1024, transfer::ItemState::kDone);          // "9 KB", 100%
    add("a", 10 * 1024, 1024, transfer::ItemState::kStopped);          // "10 KB", 10%
    add("d", transfer::kSizeNotMeasured, 0, transfer::ItemState::kWaiting);
    add("c", transfer::kSizeNotMeasured, 0, transfer::ItemState::kWaiting);
    DownloadListModel model(list);
    TransferListProxy proxy(DownloadColumns::kFileName);
    proxy.setSourceModel(&model);
    proxy.sort(column, Qt::AscendingOrder);
    QStringList shown;
    for (int row = 0; row < proxy.rowCount(); ++row)
      shown << proxy.index(row, DownloadColumns::kFileName).data().toString();
    // Rows with equal keys ("d" and "c" wait, unmeasured) keep the list's order.
    QCOMPARE(shown, ascending);

    proxy.SetFileNameFilter(QStringLiteral("A"));
    QCOMPARE(proxy.rowCount(), 1);
    QCOMPARE(proxy.index(0, DownloadColumns::kFileName).data(ItemRole::kRowId),
             model.index(1, 0).data(ItemRole::kRowId));
  }
};

QTEST_MAIN(ItemListModelTest)
#include "item_list_model_test.moc"
