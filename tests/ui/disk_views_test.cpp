// Tests of the disk list's two views and its keys: the details view beside the icon view, the
// choice kept for the next main window, sorting by the details view's header, and the keys of
// both views.
#include <QtTest>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "core/config.h"
#include "disk_windows_test_support.h"
#include "ui/disk_details_model.h"
#include "ui/menu_dispatcher.h"
#include "ui/text_codec.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;

namespace {

// The index of the view shown whose name is `title`; invalid when none.
QModelIndex ShownIndexOf(DiskBrowser& disk, const QString& title) {
  QAbstractItemModel* model = disk.ShownView().model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    if (index.data().toString() == title) return index;
  }
  return {};
}

// Selects exactly the row titled `title` in the view shown and makes it current (nothing for an
// empty title).
void SelectShown(DiskBrowser& disk, const QString& title) {
  QItemSelectionModel* selection = disk.ShownView().selectionModel();
  selection->clear();
  if (title.isEmpty()) return;
  selection->setCurrentIndex(ShownIndexOf(disk, title),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The texts of a column of the details view from the top.
QStringList DetailsColumn(MainWindow& window, int column) {
  QAbstractItemModel* model = window.超级列表框_网盘详细信息->model();
  QStringList texts;
  for (int row = 0; row < model->rowCount(); ++row) {
    texts << model->index(row, column).data().toString();
  }
  return texts;
}

void ClickHeader(MainWindow& window, int column) {
  QHeaderView* header = window.超级列表框_网盘详细信息->header();
  const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void SaveScreenshot(QWidget& window, const char* name) {
  if (const QByteArray dir = qgetenv("QITONG_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QVERIFY(window.grab().save(QString::fromLocal8Bit(dir) + "/" + name));
  }
}

}  // namespace

class DiskViewsTest : public QObject {
  Q_OBJECT

 private slots:
  // The icon view is the default; 按钮_详细信息视图 shows the details view in its place with the
  // selection, the choice is written to the configuration file, and the next main window starts
  // with it.
  void theChosenViewIsKeptForTheNextMainWindow() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    QListWidget* list = window->超级列表框_网盘目录;
    QTreeView* details = window->超级列表框_网盘详细信息;
    QVERIFY(!disk.DetailsShown());
    QVERIFY(!details->isVisible());
    QVERIFY(window->按钮_图标视图->isChecked());
    QCOMPARE(&disk.ShownView(), static_cast<QAbstractItemView*>(list));
    QCOMPARE(world.Config("界面", "网盘视图"), std::string("<missing>"));

    const int photos = RowNamed(disk, "照片");
    SelectShown(disk, QStringLiteral("照片"));
    QTest::mouseClick(window->按钮_详细信息视图, Qt::LeftButton);
    QVERIFY(disk.DetailsShown());
    QVERIFY(details->isVisible());
    QVERIFY(window->按钮_详细信息视图->isChecked() && !window->按钮_图标视图->isChecked());
    QCOMPARE(details->geometry(), list->geometry());
    QCOMPARE(details->model()->rowCount(), disk.RowCount());
    QCOMPARE(disk.SelectedRows(), std::vector<int>{photos});
    QCOMPARE(world.Config("界面", "网盘视图"), "详细信息"_gbk);
    // The details view follows the place of the list.
    window->resize(900, 600);
    QTRY_COMPARE(details->geometry(), list->geometry());
    QToolBar* bar = window->工具条_文件路径;
    QCOMPARE(window->按钮_详细信息视图->geometry().right(), bar->width() - 1);
    // The path buttons end before the view buttons, also when there are more than fit.
    for (int i = 0; i < 30; ++i) bar->addAction(QStringLiteral("一个很长的文件夹名称 %1").arg(i));
    QTRY_VERIFY(bar->widgetForAction(bar->actions().last()) != nullptr);
    QApplication::processEvents();
    for (QAction* button : bar->actions()) {
      QWidget* shown = bar->widgetForAction(button);
      if (shown != nullptr && shown->isVisible()) {
        QVERIFY(shown->geometry().right() < window->按钮_图标视图->x());
      }
    }
    while (disk.PathButtonCount() > 1) {
      bar->removeAction(disk.PathButton(disk.PathButtonCount() - 1));
    }
    SaveScreenshot(*window, "disk-details-view.png");

    // Files dropped on the details view go to the upload list as those dropped on the icons.
    std::vector<std::string> dropped;
    window->Hooks().AddDroppedFiles = [&](const std::string& paths) { dropped.push_back(paths); };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/甲.txt")});
    const QPoint middle = details->viewport()->rect().center();
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(details->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QApplication::sendEvent(details->viewport(), &drop);
    QCOMPARE(dropped, std::vector<std::string>{"/tmp/甲.txt"_gbk});

    delete window;
    window = OpenLoadedWindow(world);
    QVERIFY(window->Disk().DetailsShown());
    QVERIFY(window->超级列表框_网盘详细信息->isVisible());
    QVERIFY(window->按钮_详细信息视图->isChecked());
    QCOMPARE(window->超级列表框_网盘详细信息->model()->rowCount(), window->Disk().RowCount());

    QTest::mouseClick(window->按钮_图标视图, Qt::LeftButton);
    QVERIFY(!window->Disk().DetailsShown());
    QVERIFY(!window->超级列表框_网盘详细信息->isVisible());
    QCOMPARE(world.Config("界面", "网盘视图"), "图标"_gbk);
    // The buttons work from the keyboard too.
    QVERIFY(window->按钮_详细信息视图->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(window->按钮_详细信息视图, Qt::Key_Space);
    QVERIFY(window->Disk().DetailsShown());
  }

  // A click on a header sorts by that column, folders first either way; until then the rows
  // stand in listing order. Row indexes stay those of the listing: the selection and the right
  // click's context row name the row shown.
  void theDetailsViewSortsByItsHeaderFoldersFirst() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    disk.ShowDetails(true);
    QStringList listing;
    for (int row = 0; row < disk.RowCount(); ++row) listing << ToQString(disk.RowAt(row)->Title);
    QCOMPARE(DetailsColumn(*window, DiskDetailsColumns::kName), listing);
    QCOMPARE(window->超级列表框_网盘详细信息->model()->headerData(DiskDetailsColumns::kTime,
                                                                  Qt::Horizontal),
             QVariant(QStringLiteral("时间")));
    const int folders = FolderRowCount(disk);
    QVERIFY(folders > 1 && disk.RowCount() > folders + 3);

    const auto foldersFirst = [&] {
      const QStringList sizes = DetailsColumn(*window, DiskDetailsColumns::kSize);
      for (int row = 0; row < sizes.size(); ++row) {
        if ((row < folders) != sizes[row].isEmpty()) return false;
      }
      return true;
    };
    const auto fileBytes = [&] {
      QList<double> bytes;
      const QStringList sizes = DetailsColumn(*window, DiskDetailsColumns::kSize);
      for (int row = folders; row < sizes.size(); ++row) {
        bytes << ListedSizeBytes(FromQString(sizes[row])).value_or(-1);
      }
      return bytes;
    };

    ClickHeader(*window, DiskDetailsColumns::kSize);
    QVERIFY(foldersFirst());
    QList<double> ascending = fileBytes();
    QVERIFY(std::is_sorted(ascending.begin(), ascending.end()));
    QVERIFY(ascending.front() > 0);
    QCOMPARE(DetailsColumn(*window, DiskDetailsColumns::kName).last(),
             QStringLiteral("大文件测试.zip"));

    ClickHeader(*window, DiskDetailsColumns::kSize);
    QVERIFY(foldersFirst());
    QList<double> descending = fileBytes();
    QVERIFY(std::is_sorted(descending.rbegin(), descending.rend()));
    QCOMPARE(DetailsColumn(*window, DiskDetailsColumns::kName).at(folders),
             QStringLiteral("大文件测试.zip"));

    // The newest file first, then older ones; folders still on top.
    ClickHeader(*window, DiskDetailsColumns::kTime);
    ClickHeader(*window, DiskDetailsColumns::kTime);
    QVERIFY(foldersFirst());
    const QStringList times = DetailsColumn(*window, DiskDetailsColumns::kTime).mid(folders);
    QVERIFY(std::is_sorted(times.rbegin(), times.rend()));
    int newest = folders;
    for (int row = folders; row < disk.RowCount(); ++row) {
      if (disk.RowAt(row)->Time > disk.RowAt(newest)->Time) newest = row;
    }
    QCOMPARE(DetailsColumn(*window, DiskDetailsColumns::kName).at(folders),
             ToQString(disk.RowAt(newest)->Title));
    SaveScreenshot(*window, "disk-details-sorted.png");

    // The oldest file first: a row the listing (newest first) does not have on top.
    ClickHeader(*window, DiskDetailsColumns::kTime);
    int oldest = folders;
    for (int row = folders; row < disk.RowCount(); ++row) {
      if (disk.RowAt(row)->Time < disk.RowAt(oldest)->Time) oldest = row;
    }
    QCOMPARE(DetailsColumn(*window, DiskDetailsColumns::kName).at(folders),
             ToQString(disk.RowAt(oldest)->Title));

    // The top file row, selected and right-clicked, is the listing's row of that title.
    QTreeView* details = window->超级列表框_网盘详细信息;
    const QModelIndex top = details->model()->index(folders, 0);
    details->selectionModel()->setCurrentIndex(
        top, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int listed = oldest;
    QVERIFY(listed != folders);
    QCOMPARE(disk.SelectedRow(), listed);
    const QPoint at = details->visualRect(top).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, details->viewport()->mapToGlobal(at));
    QApplication::sendEvent(details->viewport(), &click);
    QTRY_VERIFY(ShownDiskMenu() != nullptr);
    ShownDiskMenu()->close();
    QCOMPARE(disk.ContextRowIndex(), listed);

    // By name: folders, then files, each as people read them.
    ClickHeader(*window, DiskDetailsColumns::kName);
    QVERIFY(foldersFirst());
    // A new listing keeps the order chosen.
    QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
    disk.Refresh();
    QVERIFY(finished.wait(10000));
    QVERIFY(foldersFirst());
    QCOMPARE(details->header()->sortIndicatorSection(), int(DiskDetailsColumns::kName));
  }

  // The forms a listing writes times in, as moments to sort by.
  void listedTimesAreReadAsMoments_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("moment");  // local time; empty: not a time
    QTest::newRow("date and time") << "2024-01-02 08:00:05" << "2024-01-02 08:00:05";
    QTest::newRow("without seconds") << "2024-01-02 08:00" << "2024-01-02 08:00:00";
    QTest::newRow("date alone") << "2024-01-02" << "2024-01-02 00:00:00";
    QTest::newRow("just now") << "刚刚" << "2024-03-10 12:00:00";
    QTest::newRow("seconds ago, as an upload answers") << "0 秒前" << "2024-03-10 12:00:00";
    QTest::newRow("minutes ago") << "5 分钟前" << "2024-03-10 11:55:00";
    QTest::newRow("hours ago, no space") << "3小时前" << "2024-03-10 09:00:00";
    QTest::newRow("days ago") << "1 天前" << "2024-03-09 12:00:00";
    QTest::newRow("yesterday at") << "昨天 08:30" << "2024-03-09 08:30:00";
    QTest::newRow("the day before") << "前天" << "2024-03-08 00:00:00";
    QTest::newRow("words") << "很久以前" << "";
    QTest::newRow("empty") << "" << "";
  }

  void listedTimesAreReadAsMoments() {
    QFETCH(QString, text);
    QFETCH(QString, moment);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const qint64 now =
        QDateTime::fromString(QStringLiteral("2024-03-10 12:00:00"), format).toSecsSinceEpoch();
    const std::optional<qint64> read = ListedTimeSeconds(FromQString(text), now);
    if (moment.isEmpty()) {
      QVERIFY(!read);
    } else {
      QVERIFY(read);
      QCOMPARE(QDateTime::fromSecsSinceEpoch(*read).toString(format), moment);
    }
  }

  void keysOfTheViews_data() {
    QTest::addColumn<bool>("details");
    QTest::addColumn<bool>("inFolder");  // in 我的文档 rather than the root
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("outcome");
    const auto row = [](const char* name, bool details, bool inFolder, const char* selected,
                        int key, Qt::KeyboardModifiers modifiers, const char* outcome) {
      QTest::newRow(name) << details << inFolder << QString::fromUtf8(selected) << key
                          << int(modifiers) << QString::fromLatin1(outcome);
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    row("icons: Enter on a folder", false, false, "我的文档", Qt::Key_Return, none, "enter");
    row("details: Enter on a folder", true, false, "我的文档", Qt::Key_Return, none, "enter");
    row("details: keypad Enter", true, false, "我的文档", Qt::Key_Enter, Qt::KeypadModifier,
        "enter");
    row("icons: Enter on a file", false, false, "欢迎使用.txt", Qt::Key_Return, none, "nothing");
    row("icons: Backspace", false, true, "", Qt::Key_Backspace, none, "up");
    row("details: Alt+Up", true, true, "readme.txt", Qt::Key_Up, Qt::AltModifier, "up");
    row("icons: Backspace at the root", false, false, "", Qt::Key_Backspace, none, "nothing");
    row("icons: F5", false, false, "", Qt::Key_F5, none, "refresh");
    row("details: F5", true, true, "", Qt::Key_F5, none, "refresh");
    row("icons: Delete", false, false, "欢迎使用.txt", Qt::Key_Delete, none, "delete");
    row("details: Delete", true, true, "readme.txt", Qt::Key_Delete, none, "delete");
    row("details: Delete with nothing selected", true, false, "", Qt::Key_Delete, none,
        "nothing");
    row("icons: Ctrl+A", false, false, "照片", Qt::Key_A, Qt::ControlModifier, "all");
    row("details: Ctrl+A", true, false, "照片", Qt::Key_A, Qt::ControlModifier, "all");
    row("icons: Shift+F10", false, false, "欢迎使用.txt", Qt::Key_F10, Qt::ShiftModifier, "menu");
    row("details: menu key", true, false, "欢迎使用.txt", Qt::Key_Menu, none, "menu");
  }

  void keysOfTheViews() {
    QFETCH(bool, details);
    QFETCH(bool, inFolder);
    QFETCH(QString, selected);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, outcome);
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    disk.ShowDetails(details);
    QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
    if (inFolder) {
      SelectShown(disk, QStringLiteral("我的文档"));
      disk.EnterSelectedFolder();
      QVERIFY(finished.wait(10000));
      finished.clear();
    }
    const std::string folder = disk.CurrentFolderId();
    const int buttons = disk.PathButtonCount();
    SelectShown(disk, selected);
    const int selectedRow = selected.isEmpty() ? -1 : RowNamed(disk, selected.toUtf8().constData());
    world.Emulator().ClearRequests();
    world.Dialogs().AnswerQuestion(false);

    QTest::keyClick(&disk.ShownView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (outcome == "enter") {
      QVERIFY(finished.count() > 0 || finished.wait(10000));
      QCOMPARE(disk.PathButtonCount(), buttons + 1);
      QCOMPARE(disk.PathButtonTitle(buttons), selected);
      QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{disk.CurrentFolderId()});
    } else if (outcome == "up") {
      QVERIFY(finished.count() > 0 || finished.wait(10000));
      QCOMPARE(disk.PathButtonCount(), buttons - 1);
      QCOMPARE(disk.CurrentFolderId(), std::string("-1"));
    } else if (outcome == "refresh") {
      QVERIFY(finished.count() > 0 || finished.wait(10000));
      QCOMPARE(disk.PathButtonCount(), buttons);
      QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{folder});
    } else if (outcome == "delete") {
      // "删除文件" on the selected row: its question (answered No here).
      QCOMPARE(world.Dialogs().Requests().size(), std::size_t(1));
      QVERIFY(world.Dialogs().LastRequest().text.startsWith(QStringLiteral("是否删除该文件？\r\n")));
      const std::optional<api::DiskRow> named = disk.RowAt(selectedRow);
      QVERIFY(named && world.Dialogs().LastRequest().text.endsWith(ToQString(named->Title)));
      QCOMPARE(disk.ContextRowIndex(), selectedRow);
      QCOMPARE(world.Emulator().Requests().size(), std::size_t(0));
    } else if (outcome == "all") {
      QCOMPARE(static_cast<int>(disk.SelectedRows().size()), disk.RowCount());
    } else if (outcome == "menu") {
      QTRY_VERIFY(ShownDiskMenu() != nullptr);
      const QRect current = disk.ShownView().visualRect(disk.ShownView().currentIndex());
      const QPoint menuAt = disk.ShownView().viewport()->mapFromGlobal(ShownDiskMenu()->pos());
      ShownDiskMenu()->close();
      QCOMPARE(disk.ContextRowIndex(), selectedRow);
      QVERIFY2(current.contains(menuAt), "the menu opens at the current row");
    } else {
      QCOMPARE(outcome, QStringLiteral("nothing"));
      QTest::qWait(50);
      QVERIFY(!disk.Busy());
      QCOMPARE(disk.PathButtonCount(), buttons);
      QCOMPARE(world.Emulator().Requests().size(), std::size_t(0));
      QCOMPARE(world.Dialogs().Requests().size(), std::size_t(0));
      QVERIFY(ShownDiskMenu() == nullptr);
    }
  }

  // A listing shown in the details view: its rows arrive while the loading indicator stands in
  // that view.
  void theDetailsViewShowsTheLoadingIndicator() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    disk.ShowDetails(true);
    devserver::Fault slow;
    slow.delayMs = 3000;
    slow.bodyPrefix = "task=5&";
    slow.remaining = 1;
    world.Emulator().SetFault("/doupload.php", slow, devserver::Host::kAccount);
    disk.Refresh();
    QTRY_VERIFY(disk.Listing() && disk.RowCount() > 0);
    QWidget* indicator = disk.LoadingIndicator();
    QVERIFY(indicator->isVisible());
    QCOMPARE(indicator->parentWidget(), static_cast<QWidget*>(window->超级列表框_网盘详细信息));
    QCOMPARE(window->超级列表框_网盘详细信息->model()->rowCount(), disk.RowCount());
    // Back to the icon view while it runs: the indicator goes along.
    disk.ShowDetails(false);
    QVERIFY(indicator->isVisible());
    QCOMPARE(indicator->parentWidget(), static_cast<QWidget*>(window->超级列表框_网盘目录));
    QTRY_VERIFY_WITH_TIMEOUT(!disk.Listing(), 10000);
    QVERIFY(!indicator->isVisible());
  }
};

QITONG_WINDOW_TEST_MAIN(DiskViewsTest)
#include "disk_views_test.moc"
