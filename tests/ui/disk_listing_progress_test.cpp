// Tests of a folder listing on screen while it arrives: the first rows show while the rest
// loads, with the loading indicator; the list takes right clicks and double clicks meanwhile;
// going elsewhere stops the listing, and none of its rows lands in the next folder's view.
#include <QtTest>

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>

#include "disk_windows_test_support.h"
#include "ui/menu_dispatcher.h"
#include "ui/text_codec.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;

namespace {

// The second file page of the next listing takes `ms` milliseconds; every other request is
// answered at once.
void SlowSecondFilePage(WindowTestWorld& world, int ms) {
  devserver::Fault slow;
  slow.delayMs = ms;
  slow.bodyPrefix = "task=5&";
  slow.skip = 1;
  slow.remaining = 1;
  world.Emulator().SetFault("/doupload.php", slow, devserver::Host::kAccount);
}

QStringList Titles(const std::vector<api::DiskRow>& rows) {
  QStringList titles;
  for (const api::DiskRow& row : rows) titles << ToQString(row.Title) + "|" + ToQString(row.Id);
  return titles;
}

QStringList Titles(DiskBrowser& disk) {
  std::vector<api::DiskRow> rows;
  for (int row = 0; row < disk.RowCount(); ++row) rows.push_back(*disk.RowAt(row));
  return Titles(rows);
}

}  // namespace

class DiskListingProgressTest : public QObject {
  Q_OBJECT

 private slots:
  // After the login the main window lists the root: its rows show while the listing still
  // runs, under the loading indicator, and a right click works on them.
  void theFirstRowsShowWhileTheListingRuns() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    const QStringList expected = Titles(world.Client().ReadFolder("-1").Rows());
    SlowSecondFilePage(world, 4000);
    auto* window = new MainWindow(world.Client());
    window->show();
    DiskBrowser& disk = window->Disk();
    QSignalSpy shown(&disk, &DiskBrowser::FolderShown);
    QElapsedTimer clock;
    clock.start();

    // Every row is in (the root's files fit on its first page) while the empty second page,
    // which ends the paging, is still under way.
    QTRY_COMPARE_WITH_TIMEOUT(disk.RowCount(), static_cast<int>(expected.size()), 3000);
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(disk.Listing());
    QVERIFY(disk.LoadingIndicator()->isVisible());
    QCOMPARE(Titles(disk), expected);
    QCOMPARE(shown.count(), 0);

    if (const QByteArray dir = qgetenv("QITONG_SCREENSHOT_DIR"); !dir.isEmpty()) {
      QVERIFY(window->grab().save(QString::fromLocal8Bit(dir) + "/disk-list-loading.png"));
    }

    // A right click on a row shown opens the disk menu on that row.
    int edited = -1;
    window->Hooks().OpenEditFileWindow = [&](int row) { edited = row; };
    const int file = RowNamed(disk, "欢迎使用.txt");
    QVERIFY(file >= 0);
    SelectOnly(*window, file);
    QListWidget* list = window->超级列表框_网盘目录;
    const QPoint at = list->visualItemRect(list->item(file)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    QTRY_VERIFY(ShownDiskMenu() != nullptr);
    QCOMPARE(disk.ContextRowIndex(), file);
    ShownDiskMenu()->close();
    window->Menus().Choose(kDiskMenu, QStringLiteral("修改文件备注"));
    QCOMPARE(edited, file);
    QVERIFY(disk.Listing());

    QTRY_VERIFY_WITH_TIMEOUT(!disk.Listing(), 10000);
    QVERIFY(!disk.LoadingIndicator()->isVisible());
    QCOMPARE(Titles(disk), expected);
    QTRY_COMPARE(shown.count(), 1);
    QVERIFY(!disk.Busy());
  }

  void goingElsewhereStopsTheListing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a double click on a folder shown") << "enter";
    QTest::newRow("the root's path button") << "back";
    QTest::newRow("logout") << "logout";
  }

  // 我的文档 is being listed (its second page takes seconds) when the user goes elsewhere: its
  // listing stops at once, and the list shows the other folder exactly.
  void goingElsewhereStopsTheListing() {
    QFETCH(QString, how);
    WindowTestWorld world;
    QVERIFY(world.Started());
    QPointer<MainWindow> window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    SlowSecondFilePage(world, 4000);
    SelectOnly(*window, RowNamed(disk, "我的文档"));
    disk.EnterSelectedFolder();
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(disk, "readme.txt") >= 0, 3000);
    QVERIFY(disk.Listing());
    QCOMPARE(disk.PathButtonCount(), 2);  // the path bar is in the folder at once
    QSignalSpy shown(&disk, &DiskBrowser::FolderShown);
    QElapsedTimer clock;
    clock.start();

    if (how == "logout") {
      window->Logout();
      QVERIFY(!disk.Listing());
      QVERIFY(!disk.LoadingIndicator()->isVisible());
      // The listing's background work, waiting for the 4-second page, has ended at once (the
      // logout request is done as well).
      QVERIFY(FinishBackgroundWork(2000));
      QVERIFY(clock.elapsed() < 2500);
      return;
    }

    std::string target;
    int buttons = 0;
    if (how == "enter") {
      const int folder = RowNamed(disk, "2024");
      QVERIFY(folder >= 0);
      target = disk.RowAt(folder)->Id;
      buttons = 3;
      SelectOnly(*window, folder);
      QListWidget* list = window->超级列表框_网盘目录;
      const QPoint at = list->visualItemRect(list->item(folder)).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    } else {
      target = "-1";
      buttons = 1;
      disk.PathButton(0)->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1 && !disk.Busy(), 3000);
    QVERIFY(clock.elapsed() < 3000);  // not after the left folder's slow page
    QCOMPARE(shown.at(0).at(0).toString(), ToQString(target));
    QCOMPARE(disk.CurrentFolderId(), target);
    QCOMPARE(disk.PathButtonCount(), buttons);
    QVERIFY(FinishBackgroundWork(1000));  // the left listing has ended too
    const QStringList expected = Titles(world.Client().ReadFolder(target).Rows());
    QCOMPARE(Titles(disk), expected);
    // Nothing of 我的文档 comes later.
    QTest::qWait(300);
    QCOMPARE(Titles(disk), expected);
    QCOMPARE(shown.count(), 1);
  }

  // A folder of many pages, whose rows come faster than the list takes them: when the folder is
  // shown every row is in, in the listing's order, and the loading indicator is gone.
  void aLargeFolderIsWholeWhenItIsShown() {
    std::string files = "[";
    for (int i = 0; i < 5000; ++i) {
      if (i > 0) files += ",";
      files += "{\"id\":\"" + std::to_string(61000001 + i) + "\",\"name\":\"f" +
               std::to_string(i) + ".txt\",\"size\":1}";
    }
    files += "]";
    WindowTestWorld world(0, "{\"accounts\":[{\"account\":\"demo\",\"password\":\"demo1234\","
                             "\"uid\":\"10001\",\"user_code\":\"demo\",\"folders\":[],"
                             "\"files\":" +
                                 files + "}]}");
    QVERIFY(world.Started());
    world.LogIn();
    const QStringList expected = Titles(world.Client().ReadFolder("-1").Rows());
    QCOMPARE(expected.size(), 5000);
    auto* window = new MainWindow(world.Client());
    DiskBrowser& disk = window->Disk();
    int rowsWhenShown = -1;
    QStringList titlesWhenShown;
    connect(&disk, &DiskBrowser::FolderShown, this, [&] {
      rowsWhenShown = disk.RowCount();
      titlesWhenShown = Titles(disk);
    });
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(rowsWhenShown >= 0, 60000);
    QCOMPARE(rowsWhenShown, 5000);
    QCOMPARE(titlesWhenShown, expected);
    QVERIFY(!disk.Listing());
    QVERIFY(disk.LoadingIndicator()->isHidden());
  }
};

QITONG_WINDOW_TEST_MAIN(DiskListingProgressTest)
#include "disk_listing_progress_test.moc"
