// Tests of the main window: first activation, layout, tray and close, saving, toast, menus and
// the settings page, against the emulator.
#include <QtTest>

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>

#include <filesystem>

#include "core/config.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"
#include "transfer/transfer_item.h"
#include "ui/disk_browser.h"
#include "ui/login_window.h"
#include "ui/menu_dispatcher.h"
#include "ui/item_list_model.h"
#include "ui/status_parts.h"
#include "ui/system_tray.h"
#include "ui/tab_control.h"
#include "ui/text_codec.h"
#include "ui/toast.h"
#include "transfer/transfer_events.h"
#include "window_test_support.h"

using namespace qitong;
using namespace qitong::ui;
using qitong::testutil::WindowTestWorld;
using core::literals::operator""_gbk;

namespace {

// The eight cells are positional: the name is second, the size third, the state fourth, the link
// fifth and the folder seventh. Only the name is converted from UTF-8 to GBK, so callers may write
// Chinese names as plain literals, while the link goes in as given.
transfer::DownloadItem Row(const char* name, const char* link) {
  return transfer::DownloadItemOfCells({"", core::Utf8ToGbk(name), "1 KB", "等待下载"_gbk, link, "", "/tmp/", ""});
}

// Saves rows under a list's key as the previous session would have.
void SaveRows(const std::string& listName, const std::vector<transfer::DownloadItem>& rows) {
  // Rows are appended in call order, which is the order a window will later load and show them in.
  // QVERIFY returns only from this helper: a failed save is recorded as a failure, but the calling
  // test still runs on.
  transfer::DownloadList list(listName);
  for (const auto& row : rows) list.AppendNumbered(row);
  QVERIFY(transfer::SaveList(list));
}

// A shown main window whose root listing has arrived.
MainWindow* OpenLoadedWindow(WindowTestWorld& world) {
  // The window is a plain heap object without a parent, so a test ends it by delete, by Destroy or
  // by a quit command.
  auto* window = new MainWindow(world.Client());
  // The spy must exist before show(), since a signal emitted earlier would not be counted and the
  // wait would run its full ten seconds.
  QSignalSpy shown(&window->Disk(), &DiskBrowser::FolderShown);
  window->show();
  // On a timeout the window is still returned, so callers never get null; their own comparisons
  // then fail on the listing that did not arrive.
  if (!shown.wait(10000)) return window;
  // QTRY_VERIFY_WITH_TIMEOUT contains a bare return, which does not compile in a function that
  // returns a pointer. The lambda gives it a void scope of its own.
  [&] { QTRY_VERIFY_WITH_TIMEOUT(!window->Disk().Busy(), 10000); }();
  return window;
}

// A separator becomes a null QString, so one list comparison checks the captions, their order and
// the places of the separators together.
QStringList ActionTexts(const QMenu& menu) {
  QStringList texts;
  for (QAction* action : menu.actions())
    texts.push_back(action->isSeparator() ? QString() : action->text());
  return texts;
}

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data is not a test: it
// fills the table for the slot of the same name, which then runs once per row and reads its
// columns with QFETCH by name and exact type.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void firstActivationLoadsRootSettingsListsAndCounts() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    // Everything up to the saved lists has to be in place before the window is opened, because the
    // test looks at what the window reads on its first activation. The values mix true and false
    // so that a box left at its default shows up: resuming is on by default and is turned off
    // here.
    world.SetConfig("下载设置", "选择框_智能处理ke扩展名", "真"_gbk);
    world.SetConfig("下载设置", "选择框_启动断点续载", "假"_gbk);
    world.SetConfig("下载设置", "选择框_固定下载储存位置", "真"_gbk);
    world.SetConfig("下载设置", "编辑框_固定下载储存位置", "/srv/下载/"_gbk);
    // The placement is x, y, width, height and a fifth number; the first four come back below as
    // the frame rectangle 60,50 700x500.
    world.SetConfig("配置", "窗口位置", "60,50,700,500,0");
    SaveRows(transfer::DownloadListName(),
             {Row("甲.zip", "https://s/i1"), Row("乙.mp4", "https://s/i2")});
    SaveRows(transfer::CompletedListName(), {Row("丙.txt", "https://s/i3")});

    MainWindow* window = OpenLoadedWindow(world);
    QCOMPARE(window->windowTitle(), QStringLiteral("栖桐云盘 v2.4"));
    QCOMPARE(window->编辑框_账号->text(), QStringLiteral("用户：demo"));
    QCOMPARE(window->Tray().ToolTip(), QStringLiteral("栖桐云盘 v2.4\n用户:demo"));

    // The root folder with folders first (icon 0), then files with their type icons.
    QCOMPARE(window->Disk().CurrentFolderId(), std::string("-1"));
    QCOMPARE(window->超级列表框_网盘目录->count(), window->Disk().RowCount());
    QCOMPARE(window->Disk().RowAt(0)->Title, "我的文档"_gbk);
    // Once a file has been seen, a folder fails the check. For folder, file, folder the third row
    // finds filesBegun true and IsFolder() true, and the test returns there, so the flag can never
    // fall back to false unnoticed.
    bool filesBegun = false;
    QStringList files;
    for (int row = 0; row < window->Disk().RowCount(); ++row) {
      const api::DiskRow disk = *window->Disk().RowAt(row);
      QVERIFY(!(filesBegun && disk.IsFolder()));
      filesBegun = !disk.IsFolder();
      // Name and icon are joined as "name=icon", which lets the three checks after the loop find a
      // file wherever it stands in the listing.
      if (filesBegun) files << ToQString(disk.Title) + "=" + QString::number(disk.Icon);
      QCOMPARE(window->超级列表框_网盘目录->item(row)->text(), ToQString(disk.Title));
    }
    QVERIFY(files.contains("欢迎使用.txt=6"));
    QVERIFY(files.contains("大文件测试.zip=1"));
    QVERIFY(files.contains("安装包_v2.4.exe=2"));
    QCOMPARE(window->Disk().PathButtonCount(), 1);
    QCOMPARE(window->Disk().PathButtonTitle(0), QStringLiteral("根目录"));
    QCOMPARE(window->Disk().PathButton(0)->toolTip(), QStringLiteral("-1"));

    // Settings into the boxes and AppState, the placement, the saved lists and the counts.
    QVERIFY(window->选择框_智能处理ke扩展名->isChecked());
    QVERIFY(!window->选择框_启动断点续载->isChecked());
    QVERIFY(window->选择框_固定下载储存位置->isChecked());
    // The boxes alone would not prove that a setting takes effect: the client's switches are
    // separate state and must agree with them.
    QVERIFY(world.Client().Switches().SmartKeExtension &&
            world.Client().Switches().UseFixedDownloadDir);
    QVERIFY(!world.Client().Switches().ResumeDownloads);
    QCOMPARE(window->编辑框_固定下载储存位置->text(), QStringLiteral("/srv/下载/"));
    QCOMPARE(window->TransferEvents().FixedDownloadDir(), "/srv/下载/"_gbk);
    QCOMPARE(window->frameGeometry(), QRect(60, 50, 700, 500));
    QCOMPARE(window->Downloads().Count(), 2);
    QCOMPARE(window->Completed().Count(), 1);
    // The store is compared directly, but the model is given time to catch up through the event
    // loop. The status bar and the model's cells are read only after it has both rows.
    QTRY_COMPARE(window->DownloadsModel().rowCount(), 2);
    QCOMPARE(window->状态条_下载信息->PartText(0), QStringLiteral("2 个任务等待"));
    // Row 1, column 1 is the file name of the second saved row, so this also shows that loading
    // kept the order.
    QCOMPARE(window->DownloadsModel().data(window->DownloadsModel().index(1, 1)).toString(),
             QStringLiteral("乙.mp4"));
    QCOMPARE(window->选择夹_网盘->TabText(0), QStringLiteral("我的网盘"));
    QCOMPARE(window->选择夹_网盘->TabText(1), QStringLiteral("下载列表2"));
    QCOMPARE(window->选择夹_网盘->TabText(2), QStringLiteral("下载完成1"));
    QCOMPARE(window->选择夹_网盘->TabText(3), QStringLiteral("设置"));
  }

  // No key is written before the window opens, so each value here is a built-in default. The
  // default location ends in a slash, and the idle status bar shows zeros instead of empty parts.
  void firstStartUsesDefaults() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    QVERIFY(window->选择框_智能处理ke扩展名->isChecked());
    QVERIFY(window->选择框_启动断点续载->isChecked());
    QVERIFY(!window->选择框_固定下载储存位置->isChecked());
    QCOMPARE(window->编辑框_固定下载储存位置->text(),
             QString::fromStdString(world.RunDir() + "download/"));
    QCOMPARE(window->frameGeometry(), QRect(50, 50, 666, 479));
    QCOMPARE(window->选择夹_网盘->TabText(1), QStringLiteral("下载列表0"));
    QCOMPARE(window->状态条_下载信息->PartText(0), QStringLiteral("没有任务"));
    QCOMPARE(window->状态条_下载信息->PartText(2), QStringLiteral("0 B/0 B"));
    QCOMPARE(window->状态条_下载信息->PartTip(2), QStringLiteral("0/0"));
    QCOMPARE(window->状态条_下载信息->PartText(3), QStringLiteral("0 B/s"));
  }

  // A placement the previous session saved comes back as it was, start after start: the
  // window neither grows by its frame nor moves by it, and what it saves is what it read.
  void placementIsRestoredExactlyAcrossRestarts_data() {
    QTest::addColumn<QString>("saved");
    // The text is compared literally after every start, so these rows must be spelled exactly as
    // the window writes them, without spaces and with the fifth number 0.
    QTest::newRow("created place") << QStringLiteral("50,50,666,479,0");
    QTest::newRow("moved and resized") << QStringLiteral("130,70,640,480,0");
    QTest::newRow("at the top left corner") << QStringLiteral("0,0,500,400,0");
  }
  void placementIsRestoredExactlyAcrossRestarts() {
    QFETCH(QString, saved);
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    world.SetConfig("配置", "窗口位置", FromQString(saved));
    const QStringList numbers = saved.split(QLatin1Char(','));
    // frameGeometry() includes the title bar and borders, so the saved numbers describe the outer
    // rectangle. Comparing with geometry() instead would be off by the frame wherever the platform
    // draws one.
    const QRect expected(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(),
                         numbers[3].toInt());
    // All three starts share one configuration, so each reads what the one before it saved. A
    // drift of a few pixels per start would fail at the first save and could not cancel out later.
    for (int start = 0; start < 3; ++start) {
      MainWindow* window = OpenLoadedWindow(world);
      QCOMPARE(window->frameGeometry(), expected);
      QPointer<MainWindow> alive(window);
      window->Destroy();
      // The configuration is read only once the window object is gone, when its saving on the way
      // out must have happened. QTRY_VERIFY runs the event loop, which a deferred deletion needs.
      QTRY_VERIFY(alive.isNull());
      QCOMPARE(ToQString(world.Config("配置", "窗口位置")), saved);
    }
  }

  // A placement saved on a larger screen (or at another scale) is brought onto this screen's
  // work area whole, so that the title bar and the close button can be reached.
  void placementLargerThanTheScreenIsFittedToIt_data() {
    QTest::addColumn<QString>("saved");
    // The three rows need different corrections: the first must shrink if the work area is
    // smaller, the second must move right and down, and the third must move left and up.
    QTest::newRow("larger than the screen") << QStringLiteral("100,100,1820,1450,0");
    QTest::newRow("above and left of it") << QStringLiteral("-400,-300,600,400,0");
    QTest::newRow("below and right of it") << QStringLiteral("3000,2000,600,400,0");
  }
  void placementLargerThanTheScreenIsFittedToIt() {
    QFETCH(QString, saved);
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    world.SetConfig("配置", "窗口位置", FromQString(saved));
    MainWindow* window = OpenLoadedWindow(world);
    const QRect area = window->screen()->availableGeometry();
    const QRect outer = window->frameGeometry();
    // contains() accepts a rectangle that touches the edges, so a window exactly as large as the
    // work area passes. The message prints the actual rectangle, because the screen differs
    // between machines.
    QVERIFY2(area.contains(outer), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(outer.x())
                                                  .arg(outer.y())
                                                  .arg(outer.width())
                                                  .arg(outer.height())));
    const QStringList numbers = saved.split(QLatin1Char(','));
    // Size is given up only where the screen forces it. With a work area 1280 wide, a saved 1820
    // becomes 1280 while a saved 600 stays 600, so moving a window must not shrink it.
    QCOMPARE(outer.width(), std::min(numbers[2].toInt(), area.width()));
    QCOMPARE(outer.height(), std::min(numbers[3].toInt(), area.height()));
    delete window;
  }

  // A new configuration resumes and renames "name.png.ke" back; a configuration that says
  // otherwise keeps what it says, and the workers' switches follow the boxes.
  void resumeAndKeRenamingAreOnUnlessTheConfigurationSaysOtherwise_data() {
    QTest::addColumn<QString>("saved");  // empty: the key is missing
    QTest::addColumn<bool>("on");
    QTest::newRow("new configuration") << QString() << true;
    QTest::newRow("saved on") << QStringLiteral("真") << true;
    QTest::newRow("saved off") << QStringLiteral("假") << false;
  }
  void resumeAndKeRenamingAreOnUnlessTheConfigurationSaysOtherwise() {
    QFETCH(QString, saved);
    QFETCH(bool, on);
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    // An empty cell means the keys are not written at all, which is a different case from writing
    // an empty value: it is the absent key that has to give the default.
    if (!saved.isEmpty()) {
      world.SetConfig("下载设置", "选择框_智能处理ke扩展名", core::Utf8ToGbk(saved.toStdString()));
      world.SetConfig("下载设置", "选择框_启动断点续载", core::Utf8ToGbk(saved.toStdString()));
    }
    MainWindow* window = OpenLoadedWindow(world);
    QCOMPARE(window->选择框_智能处理ke扩展名->isChecked(), on);
    QCOMPARE(window->选择框_启动断点续载->isChecked(), on);
    // load() takes a plain bool out of the switch, a type QCOMPARE can set against the expected
    // value.
    QCOMPARE(world.Client().Switches().SmartKeExtension.load(), on);
    QCOMPARE(world.Client().Switches().ResumeDownloads.load(), on);
    delete window;
  }

  // A connection that drops mid-file, again and again: the run ends failed, never "下载完成";
  // the row keeps its bar with the bytes it had, and says why in plain words.
  void aDownloadCutOffMidFileIsNeverReportedDone() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    devserver::Fault cut;
    // The connection closes after 60000 bytes of the body, so a try brings some of the file but
    // not the whole. The checks on the received bytes and on the bar below depend on that.
    cut.closeAfterBodyBytes = 60000;
    world.Emulator().SetFault("/d/", cut, devserver::Host::kDownload);
    window->Downloader().SetRetryPolicy({1, 10});  // one retry, which is cut off too
    // The result is dereferenced at once, so the name has to be one of the files the emulator
    // starts with.
    const std::string id = world.Emulator().FindFileByName("大文件测试.zip")->id;
    window->Downloads().AppendNumbered(transfer::WaitingDownload(
        "大文件测试.zip"_gbk, "", "", "", world.RunDir(), world.Emulator().DirectUrlOfFile(id)));
    QVERIFY(window->Downloader().StartDownloads());
    // The run is over only when its retry has been cut as well; the status and the row are final
    // from here on and can be examined.
    QTRY_VERIFY_WITH_TIMEOUT(!window->Downloader().RunActive(), 20000);
    QTRY_COMPARE(window->状态条_下载信息->PartText(0), QStringLiteral("失败"));
    // The text reads received/total, so a start of "0 B/" would mean that the bytes already
    // fetched had been forgotten.
    QVERIFY(!window->状态条_下载信息->PartText(2).startsWith(QStringLiteral("0 B/")));
    // A failed row stays in the download list. Moving it to the completed list would count the cut
    // file as done.
    QCOMPARE(window->Downloads().Count(), 1);
    QCOMPARE(window->Completed().Count(), 0);
    const QModelIndex progress =
        window->DownloadsModel().index(0, DownloadColumns::kProgress);
    const QVariant fraction = progress.data(ItemRole::kRaw);
    QCOMPARE(fraction.typeId(), int(QMetaType::Double));
    // Both bounds are strict: 0 would mean the progress was dropped, 1 that a partial file was
    // shown as complete.
    QVERIFY(fraction.toDouble() > 0.0 && fraction.toDouble() < 1.0);
    QVERIFY(progress.data(ItemRole::kBarText).toString().endsWith(QStringLiteral("失败")));
    const QString status =
        window->DownloadsModel().index(0, DownloadColumns::kStatus).data().toString();
    QVERIFY2(status.startsWith(QStringLiteral("失败：连接中断")), qPrintable(status));
    delete window;
  }

  // With a larger font the settings page's captions are not clipped and no field runs into the
  // box before it.
  void settingsPageGrowsWithALargerFont() {
    WindowTestWorld world;
    world.LogIn();
    // The application font is shared by the whole process, so it is kept here and put back at the
    // end; otherwise later tests would lay out their windows with the larger one.
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(before.pointSizeF() * 1.6);
    // The font is set before the window is built, which covers the first layout. Setting the old
    // and then the larger font afterwards covers the layout of a window already open.
    QApplication::setFont(larger);
    MainWindow* window = OpenLoadedWindow(world);
    QApplication::setFont(before);
    QApplication::setFont(larger);  // a change of font while the window is open, too
    // The controls are of different classes, so the element type has to be spelled out; a bare
    // braced list of them would have no common type to deduce.
    for (QWidget* control : std::initializer_list<QWidget*>{
             window->按钮_个人中心, window->按钮_回收站, window->按钮_获取最新版本,
             window->选择框_智能处理ke扩展名, window->选择框_启动断点续载,
             window->选择框_固定下载储存位置, window->标签_下载连接数,
             window->按钮_选择固定下载储存位置}) {
      // sizeHint() is the width the control itself asks for with its present caption and font, so
      // a narrower control would cut the caption.
      QVERIFY2(control->width() >= control->sizeHint().width(),
               qPrintable(control->objectName()));
    }
    // QRect::right() is x + width - 1, the last pixel inside. A box at x 8 and 100 wide has
    // right() 107, so a field starting at 108 passes: touching is allowed, overlapping is not.
    const QRect box = window->选择框_固定下载储存位置->geometry();
    QVERIFY(window->编辑框_固定下载储存位置->x() > box.right());
    QVERIFY(window->数值框_下载连接数->x() > window->标签_下载连接数->geometry().right());
    QVERIFY(window->按钮_回收站->x() > window->按钮_个人中心->geometry().right());
    QVERIFY(window->按钮_获取最新版本->x() > window->按钮_回收站->geometry().right());
    QApplication::setFont(before);
    delete window;
  }

  // The tabs switch from the keyboard, forward and back, round the ends.
  void ctrlTabAndCtrlPageDownSwitchTabs_data() {
    // Key and modifiers travel as int and are cast back at the key click. The tabs are 0 to 3, so
    // going forward from 3 must give 0 and going back from 0 must give 3.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 0 << 1;
    QTest::newRow("Ctrl+Tab at the end") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 3 << 0;
    QTest::newRow("Ctrl+PageDown") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 1 << 2;
    QTest::newRow("Ctrl+PageUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << 0 << 3;
    // Qt reports Tab with Shift held as Key_Backtab, not as Key_Tab, so a handler that knows only
    // Key_Tab would miss this row.
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab)
                                    << int(Qt::ControlModifier | Qt::ShiftModifier) << 2 << 1;
  }
  void ctrlTabAndCtrlPageDownSwitchTabs() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, from);
    QFETCH(int, to);
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    window->activateWindow();
    // Without an active window there may be no focus widget, and the key would not take the path a
    // user's key takes.
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->选择夹_网盘->SetCurrentIndex(from);
    // The key goes to the control that has the focus, as from a real keyboard, so this also shows
    // that the control does not swallow it. The window itself is used only when nothing has the
    // focus.
    QWidget* focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window->选择夹_网盘->CurrentIndex(), to);
    delete window;
  }

  // The end of a run that brought every file says how many came.
  void aRunThatBroughtEveryFileCountsThem() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    // Both rows go to the run directory and carry direct addresses of files the emulator holds, so
    // nothing stands in the way of either download.
    for (const char* name : {"欢迎使用.txt", "手机客户端.apk"}) {
      const std::string id = world.Emulator().FindFileByName(name)->id;
      window->Downloads().AppendNumbered(transfer::WaitingDownload(
          core::Utf8ToGbk(name), "", "", "", world.RunDir(), world.Emulator().DirectUrlOfFile(id)));
    }
    // Waiting for this text first lets the notices of the two appended rows arrive before the run
    // starts, so that they do not mix with those of the run.
    QTRY_COMPARE(window->状态条_下载信息->PartText(0), QStringLiteral("2 个任务等待"));
    QVERIFY(window->Downloader().StartDownloads());
    QTRY_VERIFY_WITH_TIMEOUT(!window->Downloader().RunActive(), 20000);
    QTRY_COMPARE(window->状态条_下载信息->PartText(0), QStringLiteral("2 个文件已完成"));
    QTest::qWait(100);  // the list's late notices leave it so
    QCOMPARE(window->状态条_下载信息->PartText(0), QStringLiteral("2 个文件已完成"));
    delete window;
  }

  void controlsCarryTheirNames() {
    WindowTestWorld world;
    world.LogIn();
    // The window is never shown here: the controls and their object names have to be there as soon
    // as the constructor has returned.
    MainWindow window(world.Client());
    const QStringList names = {"选择夹_网盘",
                               "工具条_文件路径",
                               "超级列表框_网盘目录",
                               "状态条_下载信息",
                               "超级列表框_下载列表",
                               "超级列表框_下载完成",
                               "编辑框_筛选下载列表",
                               "编辑框_筛选下载完成",
                               "按钮_个人中心",
                               "按钮_回收站",
                               "按钮_获取最新版本",
                               "按钮_退出登录",
                               "编辑框_账号",
                               "分组框_下载设置",
                               "选择框_智能处理ke扩展名",
                               "选择框_启动断点续载",
                               "选择框_固定下载储存位置",
                               "编辑框_固定下载储存位置",
                               "按钮_选择固定下载储存位置"};
    for (const QString& name : names) {
      // findChild searches the whole tree below the window, so a control may move to another page
      // without breaking this, but not lose its name. The name is printed on failure, since the
      // loop alone would not tell which one it was.
      QVERIFY2(window.findChild<QWidget*>(name) != nullptr, qPrintable(name));
    }
    QCOMPARE(window.气球提示框1->objectName(), QStringLiteral("气球提示框1"));
    QCOMPARE(window.按钮_退出登录->text(), QStringLiteral("退出登录"));
    // The caption and the object name differ by one character, 启用 against 启动. Both are compared as
    // they stand; the name is also the configuration key used by the other tests.
    QCOMPARE(window.选择框_启动断点续载->text(), QStringLiteral("启用断点续载"));
    // The header text must exist although the layout gives column 7 a width of zero.
    QCOMPARE(window.超级列表框_下载列表->model()->headerData(7, Qt::Horizontal).toString(),
             QStringLiteral("文件直链"));
  }

  void layoutFollowsTheClientSize_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The first row is narrow enough for the status column to vanish and the file names to be
    // squeezed; the third leaves that column at its upper limit.
    QTest::newRow("400 x 300") << 400 << 300;
    QTest::newRow("created size") << 666 << 479;
    QTest::newRow("wide") << 1200 << 700;
  }

  void layoutFollowsTheClientSize() {
    QFETCH(int, width);
    QFETCH(int, height);
    WindowTestWorld world;
    world.LogIn();
    MainWindow window(world.Client());
    window.show();
    window.resize(width, height);
    // The tab control reaches 3 pixels past the right edge and 1 past the bottom. It is polled
    // because a resize may arrive late; once it fits, the other rectangles are compared without
    // waiting.
    QTRY_COMPARE(window.选择夹_网盘->geometry(), QRect(0, 0, width + 3, height + 1));
    QCOMPARE(window.工具条_文件路径->geometry(), QRect(0, 20, width, 20));
    // The path bar takes y 20 to 40, so the list starts at 40 and loses 40 of the height. The
    // download list below also gives up 20 for the status bar, hence its height - 60.
    QCOMPARE(window.超级列表框_网盘目录->geometry(), QRect(0, 40, width, height - 40));
    // The filter boxes on top of the transfer lists, the status bar at the bottom.
    QCOMPARE(window.编辑框_筛选下载列表->geometry(), QRect(0, 20, width, 20));
    QCOMPARE(window.编辑框_筛选下载完成->geometry(), QRect(0, 20, width, 20));
    QCOMPARE(window.状态条_下载信息->geometry(), QRect(0, height - 20, width, 20));
    // Only the second part stretches. The four add up to width - 20: at 666 they are 80, 276, 150
    // and 140, together 646.
    const int parts[] = {80, width - 390, 150, 140};
    for (int part = 0; part < 4; ++part)
      QCOMPARE(window.状态条_下载信息->PartWidth(part), parts[part]);
    QCOMPARE(window.超级列表框_下载列表->geometry(), QRect(0, 40, width, height - 60));
    QCOMPARE(window.超级列表框_下载完成->geometry(), QRect(0, 40, width, height - 40));
    for (QTableView* list : {window.超级列表框_下载列表, window.超级列表框_下载完成}) {
      // The status column takes the room beyond a width of 462, up to 160, and only then does the
      // name column grow. At 500 it is 38 and the name 160; at 666 they are 160 and 204; at 1200
      // they are 160 and 738.
      const int status = std::clamp(width - 462, 0, 160);
      // Columns 4 to 7 have no width: they hold data the user does not see. The visible ones add
      // up to width - 22, which at 666 is 80 + 204 + 100 + 100 + 160 = 644.
      const int columns[] = {80, width - 302 - status, 100, 100, 0, 0, 0, 0, status};
      for (int column = 0; column < 9; ++column)
        QCOMPARE(list->columnWidth(column), columns[column]);
    }
    QCOMPARE(window.按钮_退出登录->geometry(), QRect(width - 100, 40, 80, 32));
    // The account box is placed from the right edge: its 192 pixels end 120 before that edge, 20
    // before the logout button, which starts at width - 100. At 666 it runs from 354 to 546 and
    // the button starts at 566.
    QCOMPARE(window.编辑框_账号->geometry(), QRect(width - 120 - 192, 48, 192, 20));
    QCOMPARE(window.分组框_下载设置->geometry(), QRect(8, 88, width - 16, 144));
    QCOMPARE(window.按钮_个人中心->geometry(), QRect(8, 40, 80, 32));
    // The narrowest case is written out in plain numbers, so that a slip repeated in the formulas
    // above cannot hide: 400 - 302 - 0 = 98 and 400 - 390 = 10.
    if (width == 400) {
      QCOMPARE(window.超级列表框_下载列表->columnWidth(1), 98);
      QCOMPARE(window.状态条_下载信息->PartWidth(1), 10);
    }
  }

  void closeHidesToTheTrayAndSavesNothing() {
    WindowTestWorld world;
    world.LogIn();
    // The answer about the tray is forced, so the outcome does not depend on the desktop the tests
    // run on.
    SystemTray::SetAvailableForTesting(true);
    QPointer<MainWindow> window = OpenLoadedWindow(world);
    // QWidget::close() returns false when the close event is refused, which is how hiding is told
    // from closing. The object has to survive, since the tray menu shows the same window again.
    QVERIFY(window->close() == false);
    QVERIFY(window->isHidden());
    QVERIFY(!window.isNull());
    // "<missing>" is what the test's reader gives for a key that is not there, as opposed to one
    // holding an empty value.
    QCOMPARE(world.Config("配置", "窗口位置"), std::string("<missing>"));
    // "打开云盘" brings it back.
    QVERIFY(window->Menus().Choose(kTrayMenu, QStringLiteral("打开云盘")));
    QVERIFY(window->isVisible());
  }

  // The saved lists come in just after the first paint; a window ended before that leaves their
  // files as they are instead of saving the empty lists over them.
  void theListsComeInAfterTheFirstPaintAndAnEarlyQuitKeepsThem() {
    WindowTestWorld world;
    world.LogIn();
    SystemTray::SetAvailableForTesting(true);
    SaveRows(transfer::DownloadListName(),
             {Row("甲.zip", "https://s/i1"), Row("乙.mp4", "https://s/i2")});
    SaveRows(transfer::CompletedListName(), {Row("丙.txt", "https://s/i3")});

    // OpenLoadedWindow is not used for this window, because its waiting runs the event loop, in
    // which the lists would come in.
    QPointer<MainWindow> early = new MainWindow(world.Client());
    early->show();
    // Nothing runs between show() and these two checks, so they pin down the gap itself:
    // activation is over while the lists are still to come.
    QVERIFY(early->Activated());
    QVERIFY(!early->ListsLoaded());
    QVERIFY(early->Menus().Choose(kTrayMenu, QStringLiteral("退出云盘")));
    QTRY_VERIFY(early.isNull());
    transfer::DownloadList downloads(transfer::DownloadListName());
    transfer::DownloadList completed(transfer::CompletedListName());
    // LoadList gives the number of rows read from the file into the fresh list. 0 here would mean
    // that the early quit had written its empty list over the two saved rows.
    QCOMPARE(transfer::LoadList(downloads), 2);
    QCOMPARE(transfer::LoadList(completed), 1);

    QPointer<MainWindow> window = new MainWindow(world.Client());
    // A second window on the same files runs its course undisturbed. It shows that the rows are
    // not just on disk but still reach the lists and the tab captions.
    QSignalSpy loaded(window.data(), &MainWindow::FirstActivationDone);
    window->show();
    QVERIFY(loaded.wait(5000));
    QVERIFY(window->ListsLoaded());
    QCOMPARE(window->Downloads().Count(), 2);
    QCOMPARE(window->Completed().Count(), 1);
    QCOMPARE(window->选择夹_网盘->TabText(1), QStringLiteral("下载列表2"));
    QCOMPARE(window->选择夹_网盘->TabText(2), QStringLiteral("下载完成1"));
    QVERIFY(window->Menus().Choose(kTrayMenu, QStringLiteral("退出云盘")));
    QTRY_VERIFY(window.isNull());
  }

  void closeWithoutATrayQuitsAndSaves() {
    WindowTestWorld world;
    world.LogIn();
    // With no tray there would be no way to bring a hidden window back, so closing must really end
    // it and save on the way.
    SystemTray::SetAvailableForTesting(false);
    QPointer<MainWindow> window = OpenLoadedWindow(world);
    window->close();
    QTRY_VERIFY(window.isNull());
    // The instance pointer has to be cleared together with the window, or later callers would
    // reach a deleted object.
    QCOMPARE(MainWindow::Instance(), nullptr);
    QCOMPARE(world.Config("配置", "窗口位置"), std::string("50,50,666,479,0"));
  }

  void quitFromTheTrayRestoresAMinimisedWindowBeforeSaving() {
    WindowTestWorld world;
    world.LogIn();
    SystemTray::SetAvailableForTesting(true);
    QPointer<MainWindow> window = OpenLoadedWindow(world);
    window->move(200, 150);
    // The row, the moved frame and the changed box are three separate things to save, and one quit
    // has to bring all of them to disk.
    window->Downloads().AppendNumbered(Row("丁.rar", "https://s/i9"));
    // Resuming is on by default, so one click turns it off; the value expected in the
    // configuration is therefore 假.
    window->选择框_启动断点续载->click();
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    QVERIFY(window->Menus().Choose(kTrayMenu, QStringLiteral("退出云盘")));
    QTRY_VERIFY(window.isNull());
    // The saved place is the one from before minimising, 200,150 at the created size. A minimised
    // window's own geometry would be useless at the next start.
    QCOMPARE(world.Config("配置", "窗口位置"), std::string("200,150,666,479,0"));
    QCOMPARE(world.Config("下载设置", "选择框_启动断点续载"), "假"_gbk);
    // The rows are read back into a new list, so the comparison is with the file and not with
    // anything the closed window held in memory.
    transfer::DownloadList saved(transfer::DownloadListName());
    QCOMPARE(transfer::LoadList(saved), 1);
    QCOMPARE(testutil::CellOf(saved, 0, transfer::DownloadColumn::kFileName), "丁.rar"_gbk);
    transfer::DownloadList completed(transfer::CompletedListName());
    QCOMPARE(transfer::LoadList(completed), 0);
    // Lists live in files of their own; the completed list, empty and unchanged, wrote none.
    QCOMPARE(world.Config("超级列表框", "超级列表框_下载完成"), std::string("<missing>"));
    QVERIFY(QFileInfo::exists(ToQString(transfer::ListFile(transfer::DownloadListName()))));
    QVERIFY(!QFileInfo::exists(ToQString(transfer::ListFile(transfer::CompletedListName()))));
  }

  void toastSitsBelowAndLeftOfTheCentre() {
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    window->ShowToast(0, 0, QStringLiteral("复制外链成功"));
    QVERIFY(window->气球提示框1->isVisible());
    // Coordinates 0,0 ask for the default place: the centre of the frame, moved 100 left and 100
    // down. The created window is 666x479 at 50,50 and halves round down, giving x 50 + 333 - 100
    // = 283 and y 50 + 239 + 100 = 389.
    QCOMPARE(window->气球提示框1->pos(), QPoint(50 + 333 - 100, 50 + 239 + 100));
    QCOMPARE(window->气球提示框1->text(), QStringLiteral("复制外链成功"));
    QCOMPARE(window->气球提示框1->font().pointSize(), 12);
    window->move(301, 77);
    // The free function takes GBK text and shows it in the same toast. Its place is worked out
    // anew at each call, so after the move it is 534,416.
    ShowToast(0, 0, "文件外链已复制，请直接粘贴。"_gbk);
    QCOMPARE(window->气球提示框1->pos(), QPoint(301 + 333 - 100, 77 + 239 + 100));
    window->ShowToast(10, 20, QStringLiteral("x"));
    // Other coordinates are taken as they are, without regard to where the window stands.
    QCOMPARE(window->气球提示框1->pos(), QPoint(10, 20));
    // The toast goes away by itself. The extra five seconds only allow for a slow machine; the
    // loop ends as soon as it is hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!window->气球提示框1->isVisible(), Toast::kShowMs + 5000);
  }

  void menusHoldTheirItemsInOrder() {
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    // A null string matches what ActionTexts puts in for a separator.
    const QString sep;
    QCOMPARE(
        MenuItems(kDiskMenu),
        QStringList({"新建文件夹", "删除文件夹", sep, "移动文件", "修改文件备注", "设置文件密码",
                     "上传文件", "下载文件", "下载文件夹", sep, "删除文件", sep, "分享文件"}));
    QCOMPARE(MenuItems(kDownloadingMenu),
             QStringList({"新建任务", sep, "开始任务", "停止任务", "删除任务", sep, "开始此任务",
                          "停止此任务", "重试", sep, "复制文件外链", "复制文件直链",
                          "打开文件位置"}));
    QCOMPARE(MenuItems(kCompletedMenu),
             QStringList({"打开文件", sep, "删除文件", "清空文件", sep, "下载文件", "复制文件外链",
                          "复制文件直链", "打开文件位置"}));
    QCOMPARE(ActionTexts(*window->Tray().Menu()),
             QStringList({"新建任务", sep, "打开云盘", "退出云盘"}));

    // A right click on a row records it as the context row and pops up "网盘菜单".
    QListWidget* list = window->超级列表框_网盘目录;
    list->setCurrentRow(1);
    const QPoint inRow = list->visualItemRect(list->item(1)).center();
    // The event carries the point twice, in viewport and in screen coordinates. It is sent to the
    // viewport because that is the widget under the mouse in a scroll area.
    QContextMenuEvent click(QContextMenuEvent::Mouse, inRow, list->viewport()->mapToGlobal(inRow));
    QApplication::sendEvent(list->viewport(), &click);
    QCOMPARE(window->Disk().ContextRowIndex(), 1);
    // The menu must open without blocking: sendEvent has already returned here while the popup is
    // still active.
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(popup != nullptr);
    QCOMPARE(popup->objectName(), kDiskMenu);
    QCOMPARE(ActionTexts(*popup), MenuItems(kDiskMenu));
    // An open popup would take the following input and would still be the active one at the next
    // check, so each menu is closed before the test goes on.
    popup->close();
    // On empty space the context row is -1.
    list->clearSelection();
    // The point lies 2 pixels inside the bottom right corner, which is empty as long as the rows
    // do not fill the viewport.
    window->Disk().ShowContextMenu(
        QPoint(list->viewport()->width() - 2, list->viewport()->height() - 2));
    QCOMPARE(window->Disk().ContextRowIndex(), -1);
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
  }

  // Received before total; a new file starts from its own figures, not the last file's; the
  // speed goes when the run stops.
  void theStatusBarShowsTheCurrentFileOnly() {
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    StatusParts* status = window->状态条_下载信息;
    transfer::ProgressSnapshot half;
    half.FileName = "a.bin";
    // 1073741824 bytes are 1 GB and 268435456 are 256 MB. The remaining 805306368 bytes at 1048576
    // a second take 768 seconds, shown as 12:48. The tip gives the exact byte counts.
    half.Total = 1073741824;
    half.Received = 268435456;
    half.Speed = 1048576;
    window->TransferEvents().Progress(half);
    QTRY_COMPARE(status->PartText(2), QStringLiteral("256 MB/1 GB"));
    QCOMPARE(status->PartTip(2), QStringLiteral("268435456/1073741824"));
    QCOMPARE(status->PartText(3), QStringLiteral("1 MB/s  剩余 12:48"));
    half.Received = half.Total;
    half.Final = true;
    window->TransferEvents().Progress(half);
    QTRY_COMPARE(status->PartText(2), QStringLiteral("1 GB/1 GB"));

    transfer::DownloadItem next = Row("b.bin", "https://s.example/ib");
    next.ListedSize = "2.0 G";
    // The size has not been measured yet, so the total shown comes from the listed text, "2.0 G"
    // as 2 GB, while the tip, which shows bytes, stays at 0/0.
    next.TotalBytes = transfer::kSizeNotMeasured;
    window->TransferEvents().ItemStarted(next);
    QTRY_COMPARE(status->PartText(1), QStringLiteral("b.bin"));
    QCOMPARE(status->PartText(2), QStringLiteral("0 B/2 GB"));
    QCOMPARE(status->PartTip(2), QStringLiteral("0/0"));
    QCOMPARE(status->PartText(3), QStringLiteral("0 B/s"));
    half.Final = false;
    // 1 MB of 1 GB has come, which leaves 1023 MB at 1 MB a second: 1023 seconds, or 17:03. This
    // puts a speed on display for the stop below to clear.
    half.Received = 1048576;
    window->TransferEvents().Progress(half);
    QTRY_COMPARE(status->PartText(3), QStringLiteral("1 MB/s  剩余 17:03"));
    window->TransferEvents().RunStateChanged(transfer::RunState::kStopped);
    QTRY_COMPARE(status->PartText(0), QStringLiteral("已停止"));
    QCOMPARE(status->PartText(3), QStringLiteral("0 B/s"));
  }

  // The failed files of a folder tree come in one box, not one each.
  void theFailedFilesOfATreeGiveOneBox() {
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    std::vector<transfer::FailedFile> files;
    // Twelve names go past the ten that the box lists. nullopt gives no particular error, and such
    // a file is reported as 获取文件信息失败.
    for (int i = 1; i <= 12; ++i) files.push_back({"f" + std::to_string(i) + ".bin", std::nullopt});
    window->TransferEvents().FilesFailed(files);
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(1));
    const QString text = world.Dialogs().LastRequest().text;
    QVERIFY2(text.startsWith(QStringLiteral("有 12 个文件没有加入下载列表：\r\nf1.bin：获取文件信息失败")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("f10.bin")));
    // The headline counts all twelve, the names stop at f10.bin, and the closing dots stand for
    // the other two.
    QVERIFY(!text.contains(QStringLiteral("f11.bin")));
    QVERIFY(text.endsWith(QStringLiteral("……")));
  }

  // A header click sorts the view only: the store keeps the order of work. The filter box shows
  // the rows whose name holds its text; Shift+F10 opens the list's menu.
  void transferListsSortFilterAndOpenTheirMenuByKey() {
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    for (const char* name : {"b.bin", "c.txt", "a.bin"}) {
      window->Downloads().AppendNumbered(Row(name, ""));
    }
    QTableView* view = window->超级列表框_下载列表;
    QTRY_COMPARE(view->model()->rowCount(), 3);
    // The names are read through the view's own model, so they come in the order and selection
    // shown on screen, not in that of the store.
    const auto shownNames = [view] {
      QStringList names;
      for (int row = 0; row < view->model()->rowCount(); ++row)
        names << view->model()->index(row, DownloadColumns::kFileName).data().toString();
      return names;
    };
    QCOMPARE(shownNames(), (QStringList{"b.bin", "c.txt", "a.bin"}));
    QHeaderView* header = view->horizontalHeader();
    // The click lands 5 pixels inside the name column's header. The position is asked for because
    // it depends on the widths of the columns before it.
    const int nameAt = header->sectionViewportPosition(DownloadColumns::kFileName) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(nameAt, 5));
    QCOMPARE(shownNames(), (QStringList{"a.bin", "b.bin", "c.txt"}));
    // The view now starts with a.bin while the store still starts with b.bin. Downloads follow the
    // store, so sorting must not touch it.
    QCOMPARE(window->Downloads().At(0)->FileName, "b.bin");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(nameAt, 5));
    QCOMPARE(shownNames(), (QStringList{"c.txt", "b.bin", "a.bin"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(nameAt, 5));
    QCOMPARE(shownNames(), (QStringList{"b.bin", "c.txt", "a.bin"}));  // the order of work

    // The commands work on the row as found by its id, whatever the view's order.
    window->编辑框_筛选下载列表->setText(QStringLiteral("BIN"));
    QCOMPARE(shownNames(), (QStringList{"b.bin", "a.bin"}));
    // Row 1 of the filtered view is a.bin, which is index 2 in the store. Using the view's row
    // number directly would act on c.txt at index 1.
    view->selectRow(1);
    window->Menus().Choose(kDownloadingMenu, QStringLiteral("停止此任务"));
    QVERIFY(window->Downloads().At(2)->Held);
    QVERIFY(!window->Downloads().At(0)->Held);
    window->编辑框_筛选下载列表->clear();
    QCOMPARE(view->model()->rowCount(), 3);

    // Keyboard focus needs a visible list in an active window, so its tab is chosen and the window
    // activated before setFocus().
    window->选择夹_网盘->SetCurrentIndex(1);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(popup != nullptr);
    QCOMPARE(popup->objectName(), kDownloadingMenu);
    popup->close();
  }

  void settingsBoxesAreSavedAtOnce() {
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    // The box starts ticked, so this click turns it off, and both the switch and the configuration
    // must follow without the window being closed.
    window->选择框_智能处理ke扩展名->click();
    QVERIFY(!world.Client().Switches().SmartKeExtension);
    QCOMPARE(world.Config("下载设置", "选择框_智能处理ke扩展名"), "假"_gbk);
    // Saving the settings writes the window's placement along with them.
    QCOMPARE(world.Config("配置", "窗口位置"), std::string("50,50,666,479,0"));

    // "固定下载储存位置" with an empty location fills in RunDir + "download" and creates it.
    const std::string downloadDir = world.RunDir() + "download";
    window->编辑框_固定下载储存位置->clear();
    // The box starts unticked and the location has just been emptied, so the click must first find
    // a folder to put there. The text filled in has no closing slash, unlike the default of a
    // first start.
    window->选择框_固定下载储存位置->click();
    QCOMPARE(window->编辑框_固定下载储存位置->text(), QString::fromStdString(downloadDir));
    QVERIFY(std::filesystem::is_directory(downloadDir));
    QVERIFY(world.Client().Switches().UseFixedDownloadDir);
    QCOMPARE(world.Config("下载设置", "编辑框_固定下载储存位置"), downloadDir);
  }

  void choosingALocationRefusesWhatIsNoDirectory() {
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    const QString before = window->编辑框_固定下载储存位置->text();
    const QString missing = QString::fromStdString(world.RunDir() + "没有这个目录");
    // The answer is laid down before the click, because the button asks for the folder within the
    // click and uses what it gets at once.
    world.Dialogs().AnswerDirectory(missing);
    window->按钮_选择固定下载储存位置->click();
    // The slash is added before the folder is checked, so the message names the path with it. The
    // box must keep its old text after the refusal.
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("该位置不能进行保存\r\n") + missing + "/");
    QCOMPARE(world.Dialogs().LastRequest().title, QStringLiteral("提示"));
    QCOMPARE(window->编辑框_固定下载储存位置->text(), before);

    const QString existing = QString::fromStdString(world.RunDir());
    // The run directory ends in a slash and chopped(1) takes it off. The box is expected to show
    // it again, so the closing slash is put back by the program.
    world.Dialogs().AnswerDirectory(existing.chopped(1));
    window->按钮_选择固定下载储存位置->click();
    QCOMPARE(window->编辑框_固定下载储存位置->text(), existing);
  }

  // A typed location is taken only as a complete folder path: a stray "8" would otherwise put
  // downloads under whatever folder the program was started in.
  void typedLocationMustBeAnAbsoluteFolder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("message");  // the start of the refusal
    QTest::newRow("a stray digit") << QStringLiteral("8") << false
                                   << QStringLiteral("下载储存位置须是完整的文件夹路径");
    QTest::newRow("relative folder") << QStringLiteral("下载/甲") << false
                                     << QStringLiteral("下载储存位置须是完整的文件夹路径");
    // This path is absolute but names the configuration file, so it passes the first check and is
    // refused by the second, with the other message.
    QTest::newRow("a file") << QStringLiteral("<run>config") << false
                            << QStringLiteral("该位置不能进行保存\r\n");
    QTest::newRow("absolute, made when used")
        << QStringLiteral("<run>以后/下载") << true << QString();
    QTest::newRow("existing folder") << QStringLiteral("<run>") << true << QString();
  }
  void typedLocationMustBeAnAbsoluteFolder() {
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QString, message);
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    // The run directory is known only once the test runs, so the table writes <run> in its place.
    // It ends in a slash, hence "<run>config" without one.
    typed.replace(QStringLiteral("<run>"), QString::fromStdString(world.RunDir()));
    QLineEdit* box = window->编辑框_固定下载储存位置;
    const QString before = box->text();
    const std::string savedBefore = world.Config("下载设置", "编辑框_固定下载储存位置");
    // The number of boxes so far is the base for comparison, so a box shown while the window
    // opened would not be counted against the typed path.
    const std::size_t asked = world.Dialogs().Requests().size();
    box->setFocus();
    box->selectAll();
    box->insert(typed);  // as typed (QTest types ASCII only)
    // Return commits the text; insert() alone only changes what the box shows.
    QTest::keyClick(box, Qt::Key_Return);
    if (taken) {
      QCOMPARE(world.Dialogs().Requests().size(), asked);
      QCOMPARE(box->text(), typed);
      QCOMPARE(world.Config("下载设置", "编辑框_固定下载储存位置"), FromQString(typed));
    } else {
      QCOMPARE(world.Dialogs().Requests().size(), asked + 1);
      QVERIFY2(world.Dialogs().LastRequest().text.startsWith(message),
               qPrintable(world.Dialogs().LastRequest().text));
      QVERIFY(world.Dialogs().LastRequest().text.contains(typed));
      // A refused path is taken out again, so the box and the configuration still agree on the
      // earlier location.
      QCOMPARE(box->text(), before);
      QCOMPARE(world.Config("下载设置", "编辑框_固定下载储存位置"), savedBefore);
    }
    delete window;
  }

  void settingsButtonsOpenTheServicePages() {
    WindowTestWorld world;
    world.LogIn();
    MainWindow* window = OpenLoadedWindow(world);
    window->按钮_个人中心->click();
    window->按钮_回收站->click();
    window->按钮_获取最新版本->click();
    // The host is asked of the emulator rather than written out, since the pages must follow the
    // account host in use.
    const QString account = QString::fromStdString(world.Emulator().AccountHost());
    QCOMPARE(world.OpenedAddresses().size(), 3);
    QCOMPARE(world.OpenedAddresses().at(0),
             "https://" + account + "/mydisk.php?item=profile&action=mypower");
    QCOMPARE(world.OpenedAddresses().at(1),
             "https://" + account + "/mydisk.php?item=recycle&action=files");
    // The three addresses stand in the order of the clicks. For the last one only the scheme is
    // fixed.
    QVERIFY(world.OpenedAddresses().at(2).startsWith("https://"));
  }

  void logoutOpensTheLoginWindowAndSaves() {
    WindowTestWorld world;
    world.LogIn();
    // A stored login is put in place first, scrambled as the program keeps it, so that its removal
    // can be seen at the end.
    world.SetConfig("配置", "ck", core::ScrambleText(world.Client().Cookie()));
    QPointer<MainWindow> window = OpenLoadedWindow(world);
    // Opening the window has already made requests; clearing them leaves only those that logging
    // out causes.
    world.Emulator().ClearRequests();
    window->按钮_退出登录->click();
    QTRY_VERIFY(window.isNull());
    LoginWindow* login = nullptr;
    // The login window is created by the program itself, so the test can only find it among the
    // application's top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* found = qobject_cast<LoginWindow*>(top)) login = found;
    }
    QVERIFY(login != nullptr && login->isVisible());
    // The key is emptied, not removed: a removed one would read as "<missing>".
    QCOMPARE(world.Config("配置", "ck"), std::string());
    QCOMPARE(world.Emulator().RequestsTo("/account.php").size(), std::size_t(1));
    // The request has to name the account as well as the action, and it is sent exactly once.
    QVERIFY(world.Emulator().RequestsTo("/account.php").front().target.find("action=logout&demo") !=
            std::string::npos);
    QCOMPARE(world.Config("配置", "窗口位置"), std::string("50,50,666,479,0"));
  }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included at the end,
// after the full definition; without it the test would not link.
QITONG_WINDOW_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
