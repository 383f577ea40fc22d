// Tests of the disk browser: folder navigation with the path bar, the commands of "网盘菜单",
// and that a slow service never freezes the window.
#include <QtTest>

#include <functional>

#include <map>

#include <QAction>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolBar>

#include <thread>

#include "api/folder_operations.h"
#include "core/config.h"
#include "disk_windows_test_support.h"
#include "transfer/item_list.h"
#include "ui/disk_browser.h"
#include "ui/menu_dispatcher.h"
#include "ui/item_list_model.h"
#include "ui/tab_control.h"
#include "ui/text_codec.h"
#include "ui/toast.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;

namespace {

// Selects exactly the rows and makes the first one current.
void Select(MainWindow& window, const std::vector<int>& rows) {
  QListWidget* list = window.超级列表框_网盘目录;
  // Clearing comes first because setSelected() on an item may only add to the selection. The rows
  // must exist: item() returns null for a row out of range, such as the -1 that RowNamed gives for
  // an unknown name.
  list->clearSelection();
  for (int row : rows) list->item(row)->setSelected(true);
  // The Current flag alone moves the current row and leaves the selection as it was just set. With
  // no rows given, the current row stays where it was.
  if (!rows.empty()) list->setCurrentRow(rows.front(), QItemSelectionModel::Current);
}

// Double-clicks a row as the user does and waits for the load to end.
void Enter(MainWindow& window, int row) {
  Select(window, {row});
  QListWidget* list = window.超级列表框_网盘目录;
  // Connected before the clicks, so that a load which ends while they are being delivered is still
  // recorded.
  QSignalSpy finished(&window.Disk(), &DiskBrowser::OperationFinished);
  // The rectangle is in viewport coordinates, which is why the mouse events below go to the
  // viewport and not to the list itself.
  const QPoint at = list->visualItemRect(list->item(row)).center();
  // A double click is a click and then the double-click event.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  // The count is checked first because wait() only sees the next emission and would time out if
  // the load had already ended. A failure here is recorded but returns only from this helper; the
  // calling test goes on.
  QVERIFY(finished.count() > 0 || finished.wait(10000));
}

int CountStarting(const std::vector<std::string>& bodies, const std::string& prefix) {
  int count = 0;
  // rfind from position 0 can match only at the very start, so "task=6&file_id=5" counts for the
  // prefix "task=6&file_id=", and a body with that text further on does not.
  for (const std::string& body : bodies) count += body.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// The next folder page answers after `ms` milliseconds.
void SlowFolderPage(WindowTestWorld& world, int ms) {
  devserver::Fault slow;
  slow.delayMs = ms;
  // Only one request is delayed, so set this right before the load to be slowed. An earlier
  // listing would use it up.
  slow.remaining = 1;
  world.Emulator().SetFault("/mydisk.php", slow, devserver::Host::kAccount);
}

}  // namespace

class DiskBrowserTest : public QObject {
  Q_OBJECT

 private slots:
  void navigatesThreeLevelsDownAndBackWithThePathBar() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();

    // The order matters: each name is looked up in the folder shown at that moment, so a level can
    // be found only after the one above it was entered.
    const char* levels[] = {"我的文档", "2024", "项目 资料"};
    std::vector<std::string> entered;
    // Drops the listing of the root that opening the window caused; otherwise it would stand
    // before the three levels compared below.
    world.Emulator().ClearRequests();
    for (const char* name : levels) {
      const int row = RowNamed(disk, name);
      QVERIFY2(row >= 0, name);
      // Read before entering, because the load replaces the rows and this index then means
      // something else.
      const std::string id = disk.RowAt(row)->Id;
      entered.push_back(id);
      Enter(*window, row);
      QCOMPARE(window->Disk().CurrentFolderId(), id);
      QCOMPARE(disk.PathButtonFolderId(disk.PathButtonCount() - 1), id);
      QCOMPARE(disk.PathButtonTitle(disk.PathButtonCount() - 1), QString::fromUtf8(name));
    }
    // The root button plus one for each of the three levels.
    QCOMPARE(disk.PathButtonCount(), 4);
    // One listing per level, of that level's folder.
    QCOMPARE(ListedFolders(world.Emulator()), entered);
    const auto deepest = world.Emulator().FilesIn(window->Disk().CurrentFolderId());
    QCOMPARE(disk.RowCount(), static_cast<int>(deepest.size()));
    QCOMPARE(disk.RowAt(RowNamed(disk, "设计稿.psd"))->Icon, 3);

    // The last button reloads the folder and removes nothing.
    world.Emulator().ClearRequests();
    // This one spy serves the three button presses below, since each wait() waits for a further
    // emission.
    QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
    disk.PathButton(3)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(disk.PathButtonCount(), 4);
    QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{entered[2]});

    // A middle button goes back to its folder and drops the buttons behind it.
    world.Emulator().ClearRequests();
    // Index 0 is the root and 1 is "我的文档", so the buttons 2 and 3 go and two are left.
    disk.PathButton(1)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(disk.PathButtonCount(), 2);
    QCOMPARE(disk.PathButtonTitle(1), QStringLiteral("我的文档"));
    QCOMPARE(window->Disk().CurrentFolderId(), entered[0]);
    QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{entered[0]});

    // "根目录" leaves only the root button and shows the root.
    world.Emulator().ClearRequests();
    disk.PathButton(0)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(disk.PathButtonCount(), 1);
    // "-1" is the folder id under which the root is listed.
    QCOMPARE(window->Disk().CurrentFolderId(), std::string("-1"));
    QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{"-1"});
    QVERIFY(RowNamed(disk, "我的文档") >= 0);
  }

  void doubleClickOnAFileDoesNothing() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    world.Emulator().ClearRequests();
    const int file = RowNamed(window->Disk(), "欢迎使用.txt");
    Select(*window, {file});
    // Calls the command directly, without the mouse. Nothing has to be waited for: a load would
    // make the browser busy at once.
    window->Disk().EnterSelectedFolder();
    QVERIFY(!window->Disk().Busy());
    QCOMPARE(window->Disk().PathButtonCount(), 1);
    QCOMPARE(world.Emulator().Requests().size(), std::size_t(0));
  }

  void deleteFolderAsksThenDeletesAndRefreshesOnce() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    const int folder = RowNamed(disk, "照片");
    const std::string id = disk.RowAt(folder)->Id;

    // On a file row nothing is asked.
    window->Disk().SetContextRow(RowNamed(disk, "欢迎使用.txt"));
    window->Menus().Choose(kDiskMenu, QStringLiteral("删除文件夹"));
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(0));

    // No keeps the folder.
    world.Emulator().ClearRequests();
    window->Disk().SetContextRow(folder);
    world.Dialogs().AnswerQuestion(false);
    window->Menus().Choose(kDiskMenu, QStringLiteral("删除文件夹"));
    // The question says that the folder's contents go too, with a warning.
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("是否删除\"照片\"文件夹？\r\n文件夹中的文件和子文件夹也会一起删除。"));
    QCOMPARE(world.Dialogs().LastRequest().title, QStringLiteral("提示"));
    QCOMPARE(world.Dialogs().LastRequest().icon, MessageIcon::Warning);
    QVERIFY(!disk.Busy());
    QCOMPARE(world.Emulator().Requests().size(), std::size_t(0));

    // Yes deletes it without a word: the refresh shows it gone.
    world.Dialogs().AnswerQuestion(true);
    QSignalSpy toasts(window->气球提示框1, &Toast::Shown);
    QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
    window->Menus().Choose(kDiskMenu, QStringLiteral("删除文件夹"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(DiskBodies(world.Emulator()).front(), "task=3&folder_id=" + id);
    QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{"-1"});
    QVERIFY(world.Emulator().FindFolder(id)->deleted);
    QCOMPARE(RowNamed(disk, "照片"), -1);
    QCOMPARE(toasts.count(), 0);

    // A folder the service no longer has stays in the list until the refresh: the service's
    // refusal says why.
    const int stale = RowNamed(disk, "我的文档");
    QVERIFY(!api::DeleteFolder(disk.RowAt(stale)->Id, world.Client().Cookie()).empty());
    window->Disk().SetContextRow(stale);
    world.Dialogs().AnswerQuestion(true);
    window->Menus().Choose(kDiskMenu, QStringLiteral("删除文件夹"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("文件夹不存在。"));
  }

  void aFolderPageThatNeverComesSaysWhy() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    // Stopped only after the window has loaded, so the refresh is the first request that meets a
    // refused connection.
    world.Emulator().Stop();
    QSignalSpy toasts(window->气球提示框1, &Toast::Shown);
    QSignalSpy finished(&window->Disk(), &DiskBrowser::OperationFinished);
    window->Disk().Refresh();
    // OperationFinished also comes after a failed load, so a caller can wait for it in either
    // case.
    QVERIFY(finished.wait(10000));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("无法连接服务（连接被拒绝）"));
  }

  void deleteFilesAsksForTheCountAndToastsEachRow() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    const int fileA = RowNamed(disk, "欢迎使用.txt");
    const int fileB = RowNamed(disk, "手机客户端.apk");
    const int folder = RowNamed(disk, "照片");
    const std::string idA = disk.RowAt(fileA)->Id;
    const std::string idB = disk.RowAt(fileB)->Id;
    const std::string idFolder = disk.RowAt(folder)->Id;
    Select(*window, {fileA, fileB, folder});
    window->Disk().SetContextRow(fileA);
    world.Emulator().ClearRequests();
    QSignalSpy toasts(window->气球提示框1, &Toast::Shown);
    QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
    world.Dialogs().AnswerQuestion(true);
    window->Menus().Choose(kDiskMenu, QStringLiteral("删除文件"));
    // The question names what goes.
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("是否删除被选中的此3个文件？\r\n照片\r\n手机客户端.apk\r\n欢迎使用.txt"));
    QCOMPARE(world.Dialogs().LastRequest().icon, MessageIcon::Warning);
    QVERIFY(finished.wait(10000));

    const std::vector<std::string> bodies = DiskBodies(world.Emulator());
    QCOMPARE(CountStarting(bodies, "task=6&file_id="), 2);
    QCOMPARE(CountStarting(bodies, "task=3&folder_id=" + idFolder), 1);
    QVERIFY(world.Emulator().FindFile(idA)->deleted && world.Emulator().FindFile(idB)->deleted);
    // The service's message for each row, in list order (the folder row comes first).
    QStringList shown;
    for (const QList<QVariant>& toast : toasts) shown << toast.at(0).toString();
    QCOMPARE(shown, (QStringList{QStringLiteral("删除成功"), QStringLiteral("已删除"),
                                 QStringLiteral("已删除")}));
    QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{"-1"});
    QCOMPARE(RowNamed(disk, "欢迎使用.txt"), -1);

    // One row asks in the singular; No deletes nothing.
    Select(*window, {0});
    window->Disk().SetContextRow(0);
    world.Emulator().ClearRequests();
    world.Dialogs().AnswerQuestion(false);
    window->Menus().Choose(kDiskMenu, QStringLiteral("删除文件"));
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("是否删除该文件？\r\n") + ToQString(window->Disk().RowAt(0)->Title));
    QCOMPARE(world.Emulator().Requests().size(), std::size_t(0));
  }

  void commandsOfTheContextRowIgnoreEmptySpace() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    int opened = 0;
    // Every hook raises the same counter, so a single check at the end shows that none of the
    // windows was opened.
    window->Hooks().OpenEditFileWindow = [&](int) { ++opened; };
    window->Hooks().OpenEditFolderWindow = [&](int) { ++opened; };
    window->Hooks().OpenFilePasswordWindow = [&](int) { ++opened; };
    window->Hooks().OpenFolderPasswordWindow = [&](int) { ++opened; };
    window->Hooks().OpenShareLinkWindow = [&](int) {
      ++opened;
      return true;
    };
    // -1 stands for a click on the empty space below the rows.
    window->Disk().SetContextRow(-1);
    for (const char* item :
         {"删除文件夹", "修改文件备注", "设置文件密码", "删除文件", "分享文件"}) {
      window->Menus().Choose(kDiskMenu, QString::fromUtf8(item));
    }
    QCOMPARE(opened, 0);
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(0));
  }

  void fileAndFolderRowsOpenTheirWindows() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    QStringList opened;
    window->Hooks().OpenEditFileWindow = [&](int row) {
      opened << QString("editFile %1").arg(row);
    };
    window->Hooks().OpenEditFolderWindow = [&](int row) {
      opened << QString("editFolder %1").arg(row);
    };
    window->Hooks().OpenFilePasswordWindow = [&](int row) {
      opened << QString("filePwd %1").arg(row);
    };
    window->Hooks().OpenFolderPasswordWindow = [&](int row) {
      opened << QString("folderPwd %1").arg(row);
    };
    window->Hooks().OpenMoveFileWindow = [&] { opened << "move"; };
    // The share hook reads this by reference, so changing it later changes what the hook reports.
    bool copied = true;
    window->Hooks().OpenShareLinkWindow = [&](int row) {
      opened << QString("share %1").arg(row);
      return copied;
    };
    QSignalSpy toasts(window->气球提示框1, &Toast::Shown);

    const int file = RowNamed(disk, "欢迎使用.txt");
    const int folder = RowNamed(disk, "照片");
    window->Disk().SetContextRow(file);
    // The menu texts are the same for files and folders. The kind of the context row decides which
    // hook is called, as the second round on the folder row shows.
    window->Menus().Choose(kDiskMenu, "修改文件备注");
    window->Menus().Choose(kDiskMenu, "设置文件密码");
    window->Menus().Choose(kDiskMenu, "分享文件");
    window->Disk().SetContextRow(folder);
    window->Menus().Choose(kDiskMenu, "修改文件备注");
    window->Menus().Choose(kDiskMenu, "设置文件密码");
    // From here on the share hook reports that no link was copied, so the second share must add no
    // toast.
    copied = false;
    window->Menus().Choose(kDiskMenu, "分享文件");
    QCOMPARE(opened,
             QStringList({QString("editFile %1").arg(file), QString("filePwd %1").arg(file),
                          QString("share %1").arg(file), QString("editFolder %1").arg(folder),
                          QString("folderPwd %1").arg(folder), QString("share %1").arg(folder)}));
    // The share toast follows only the copied link.
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("文件外链已复制，请直接粘贴。"));

    // "移动文件" looks at the selected row, not the context row.
    opened.clear();
    // The context row is still the folder from above. Moving is refused with nothing selected and
    // with the folder selected, and works once the file is, so only the selection can have
    // decided.
    window->超级列表框_网盘目录->clearSelection();
    window->Menus().Choose(kDiskMenu, "移动文件");
    Select(*window, {folder});
    window->Menus().Choose(kDiskMenu, "移动文件");
    Select(*window, {file});
    window->Menus().Choose(kDiskMenu, "移动文件");
    // Three tries and one window; the two refusals are toasts 1 and 2, after the share toast at
    // index 0.
    QCOMPARE(opened, QStringList({"move"}));
    QCOMPARE(toasts.at(1).at(0).toString(), QStringLiteral("请选项需要移动的文件"));
    QCOMPARE(toasts.at(2).at(0).toString(), QStringLiteral("不能移动文件夹"));
  }

  void filesDroppedOnTheListGoToTheUploadList() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    std::vector<std::string> dropped;
    // All dropped files arrive in a single call, as one string.
    window->Hooks().AddDroppedFiles = [&](const std::string& paths) { dropped.push_back(paths); };
    QMimeData data;
    // The web address between the two local files has no local path and must be left out of the
    // result.
    data.setUrls({QUrl::fromLocalFile("/tmp/甲.txt"), QUrl("https://example.invalid/x"),
                  QUrl::fromLocalFile("/tmp/b c.zip")});
    QWidget* viewport = window->超级列表框_网盘目录->viewport();
    const QPoint at = viewport->rect().center();
    // The enter event goes first, as in a real drag, where a drop follows only an accepted enter.
    // Both are sent to the viewport, the widget that lies under the mouse.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QCOMPARE(dropped.size(), std::size_t(1));
    // The paths are GBK bytes joined by "\r\n", with none after the last one; the space in a name
    // is kept.
    QCOMPARE(dropped.front(), "/tmp/甲.txt\r\n/tmp/b c.zip"_gbk);
  }

  void downloadQueuesTheSelectedFiles() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    // With a fixed download folder no directory chooser opens, so no dialog answer has to be
    // queued.
    world.Client().Switches().UseFixedDownloadDir = true;
    window->TransferEvents().SetFixedDownloadDir(world.RunDir() + "下载/"_gbk);
    const int fileA = RowNamed(disk, "欢迎使用.txt");
    const int fileB = RowNamed(disk, "手机客户端.apk");
    Select(*window, {fileA, fileB});
    window->Disk().SetContextRow(fileA);
    QSignalSpy queued(&disk, &DiskBrowser::DownloadQueued);
    window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件"));
    QVERIFY(queued.wait(10000));
    // The signal's argument is the number of rows that were added.
    QCOMPARE(queued.at(0).at(0).toInt(), 2);
    QCOMPARE(window->Downloads().Count(), 2);
    const QStringList queuedNames = {
        ToQString(testutil::CellOf(window->Downloads(), 0, transfer::DownloadColumn::kFileName)),
        ToQString(testutil::CellOf(window->Downloads(), 1, transfer::DownloadColumn::kFileName))};
    // Both names are looked for anywhere in the two rows, so the order of queuing is left open.
    QVERIFY(queuedNames.contains(QStringLiteral("欢迎使用.txt")));
    QVERIFY(queuedNames.contains(QStringLiteral("手机客户端.apk")));
    QCOMPARE(testutil::CellOf(window->Downloads(), 0, transfer::DownloadColumn::kSaveDir),
             world.RunDir() + "下载/"_gbk);
    // The tab title and the model are polled because they may follow the list a little later. The
    // title carries the number of rows, here 2.
    QTRY_COMPARE(window->选择夹_网盘->TabText(1), QStringLiteral("下载列表2"));
    QTRY_COMPARE(window->DownloadsModel().rowCount(), 2);
  }

  // "下载文件夹" on a folder queues its whole tree off the GUI thread, each row saving into the
  // local folder of its disk folder, with a progress window while it works.
  void downloadFolderQueuesTheTreeIntoMirroredFolders() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    world.Client().Switches().UseFixedDownloadDir = true;
    const std::string base = world.RunDir() + "下载/"_gbk;
    window->TransferEvents().SetFixedDownloadDir(base);
    const int folder = RowNamed(disk, "我的文档");
    Select(*window, {folder});
    disk.SetContextRow(folder);
    QSignalSpy queued(&disk, &DiskBrowser::DownloadQueued);
    window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件夹"));
    // The window is already there when Choose() returns, before the event loop had a turn. Two
    // lines below it is gone by the time the end is signalled.
    QVERIFY(disk.TreeProgressWindow() != nullptr);
    QVERIFY(queued.wait(20000));
    QVERIFY(disk.TreeProgressWindow() == nullptr);
    // 7 files in the folder itself, 2 in "2024" and 2 in "项目 资料" make 11; the map below checks
    // that split.
    QCOMPARE(queued.at(0).at(0).toInt(), 11);
    std::map<std::string, int> perDir;
    for (const transfer::DownloadItem& item : window->Downloads().Items()) ++perDir[item.SaveDir];
    const std::map<std::string, int> expected = {{base + "我的文档/"_gbk, 7},
                                                 {base + "我的文档/2024/"_gbk, 2},
                                                 {base + "我的文档/2024/项目 资料/"_gbk, 2}};
    QCOMPARE(perDir, expected);
    // The local folder exists as soon as the rows are queued, although no download was started.
    QVERIFY(QDir(ToQString(base + "我的文档/2024/项目 资料"_gbk)).exists());

    // "下载文件" on the same folder queues no twin.
    window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件"));
    QVERIFY(queued.wait(20000));
    // The same tree gives 0 new rows because all 11 are already in the list. The result is the
    // second emission, hence index 1.
    QCOMPARE(queued.at(1).at(0).toInt(), 0);
    QCOMPARE(window->Downloads().Count(), 11);
  }

  // A local folder that cannot be made (a file, or a link to elsewhere, where it goes): its files
  // are named with the reason in one message, and none is queued into another folder.
  void downloadFolderNamesTheFilesWhoseLocalFolderCannotBeMade() {
    const QString outside = QDir::tempPath() + QStringLiteral("/qitong-outside-") +
                            QString::number(QCoreApplication::applicationPid());
    struct Case {
      QString name;
      std::function<bool(const QString& place)> block;
      QString reason;
    };
    const Case cases[] = {
        {QStringLiteral("a file"),
         [](const QString& place) {
           QFile file(place);
           return file.open(QIODevice::WriteOnly) && file.write("mine") == 4;
         },
         QStringLiteral("同名的本地文件不是文件夹")},
        {QStringLiteral("a link"),
         [&outside](const QString& place) {
           return QDir().mkpath(outside) && QFile::link(outside, place);
         },
         QStringLiteral("同名的符号链接不是文件夹，不会跟随")},
    };
    for (const Case& c : cases) {
      WindowTestWorld world;
      MainWindow* window = OpenLoadedWindow(world);
      DiskBrowser& disk = window->Disk();
      world.Client().Switches().UseFixedDownloadDir = true;
      const std::string base = world.RunDir() + "下载/"_gbk;
      window->TransferEvents().SetFixedDownloadDir(base);
      QVERIFY(QDir().mkpath(ToQString(base + "我的文档"_gbk)));
      QVERIFY2(c.block(ToQString(base + "我的文档/2024"_gbk)), qPrintable(c.name));
      const int folder = RowNamed(disk, "我的文档");
      Select(*window, {folder});
      disk.SetContextRow(folder);
      QSignalSpy queued(&disk, &DiskBrowser::DownloadQueued);
      window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件夹"));
      QVERIFY(queued.wait(20000));
      QCOMPARE(queued.at(0).at(0).toInt(), 7);
      for (const transfer::DownloadItem& item : window->Downloads().Items()) {
        QCOMPARE(item.SaveDir, base + "我的文档/"_gbk);
      }
      QCOMPARE(world.Dialogs().Requests().size(), std::size_t(1));
      const QString text = world.Dialogs().LastRequest().text;
      QVERIFY2(text.startsWith(QStringLiteral("有 4 个文件没有加入下载列表：")), qPrintable(text));
      QVERIFY2(text.contains(QStringLiteral("：无法建立本地文件夹 我的文档/2024/：") + c.reason),
               qPrintable(text));
      QVERIFY(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
    QDir(outside).removeRecursively();
  }

  // "取消" in the progress window ends the walk: the window keeps working meanwhile, and the
  // rest of the tree is neither listed nor queued.
  void cancellingTheProgressWindowStopsTheTree() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    world.Client().Switches().UseFixedDownloadDir = true;
    window->TransferEvents().SetFixedDownloadDir(world.RunDir() + "下载/"_gbk);
    const int folder = RowNamed(disk, "我的文档");
    Select(*window, {folder});
    disk.SetContextRow(folder);
    // Set after the window has loaded, so the delay falls on the first page of the walk. That
    // second leaves time to press the button while the page is still on its way.
    SlowFolderPage(world, 1000);
    world.Emulator().ClearRequests();
    QSignalSpy queued(&disk, &DiskBrowser::DownloadQueued);
    window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件夹"));
    QProgressDialog* progress = disk.TreeProgressWindow();
    QVERIFY(progress != nullptr);
    // findChild returns the first push button it finds; the text check below makes sure that it is
    // the cancel button.
    QPushButton* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel != nullptr);
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(queued.wait(20000));
    // A cancelled walk still ends with DownloadQueued, carrying 0. The files on the page that was
    // already asked for are not queued either.
    QCOMPARE(queued.at(0).at(0).toInt(), 0);
    QCOMPARE(window->Downloads().Count(), 0);
    // The first folder's page only: no subfolder was listed.
    QCOMPARE(world.Emulator().RequestsTo("/mydisk.php", devserver::Host::kAccount).size(),
             std::size_t(1));
  }

  void downloadWithoutAFixedLocationAsksWhereToSave() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    const int file = RowNamed(disk, "欢迎使用.txt");
    Select(*window, {file});
    window->Disk().SetContextRow(file);
    QSignalSpy queued(&disk, &DiskBrowser::DownloadQueued);

    // Cancelled: nothing is queued.
    world.Dialogs().AnswerDirectory(QString());
    window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件"));
    QVERIFY(queued.wait(10000));
    QCOMPARE(queued.at(0).at(0).toInt(), 0);
    QCOMPARE(window->Downloads().Count(), 0);
    const auto asked = world.Dialogs().LastRequest();
    QCOMPARE(asked.kind, ScriptedDialogService::Kind::ChooseDirectory);
    QCOMPARE(asked.title, QStringLiteral("请选择保存位置"));
    QCOMPARE(asked.owner, static_cast<QWidget*>(window));

    // Chosen: the row saves there, the directory ending with "/".
    const QString chosen = ToQString(world.RunDir()) + QStringLiteral("保存");
    QVERIFY(QDir().mkpath(chosen));
    world.Dialogs().AnswerDirectory(chosen);
    window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件"));
    QVERIFY(queued.wait(10000));
    // Index 1, because the cancelled try also emitted the signal, with 0.
    QCOMPARE(queued.at(1).at(0).toInt(), 1);
    QCOMPARE(window->Downloads().Count(), 1);
    // The chosen path had no slash at its end, so the one in the row was added on the way.
    QCOMPARE(ToQString(testutil::CellOf(window->Downloads(), 0, transfer::DownloadColumn::kSaveDir)),
             chosen + "/");
    // Both choosers found their queued answer, so no further dialog was opened in between.
    QCOMPARE(world.Dialogs().UnansweredCount(), 0);
  }

  void aSlowServiceNeverFreezesTheWindow() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    // Set before the window is made, because the window's first load of the root is the one to be
    // slowed. For the same reason the window is created here by hand and not with
    // OpenLoadedWindow, which returns only once the list is loaded.
    SlowFolderPage(world, 1000);
    auto* window = new MainWindow(world.Client());
    window->show();
    DiskBrowser& disk = window->Disk();
    // The root load is under way and the window is back in the event loop at once.
    QVERIFY(disk.Busy());
    QCOMPARE(window->cursor().shape(), Qt::BusyCursor);
    bool painted = false;
    // A zero timer fires only when the event loop gets a turn. It fires while the browser is still
    // busy, so the load does not hold up the GUI thread.
    QTimer::singleShot(0, [&] { painted = true; });
    QTRY_VERIFY(painted);
    QVERIFY(disk.Busy());
    // Clicks on the list while it loads (nothing is shown yet) select nothing.
    QTest::mouseClick(window->超级列表框_网盘目录->viewport(), Qt::LeftButton);
    QTest::mouseDClick(window->超级列表框_网盘目录->viewport(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!disk.Busy(), 20000);
    // Still the root button alone: the double click during the load entered no folder.
    QCOMPARE(disk.PathButtonCount(), 1);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
  }

  void refreshesAskedDuringALoadWaitAndRunOnce() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    world.Emulator().ClearRequests();
    // Holds the first listing for half a second, so that both further refreshes arrive while it
    // runs.
    SlowFolderPage(world, 500);
    QSignalSpy shown(&disk, &DiskBrowser::FolderShown);
    disk.Refresh();
    QVERIFY(disk.Busy());
    // An upload's end asks twice from another thread, queued, while the load runs.
    std::thread worker([&disk] {
      // A queued call only posts an event; the lambda then runs on the browser's own thread, so
      // the worker never touches the browser's state.
      QMetaObject::invokeMethod(&disk, [&disk] { disk.Refresh(); }, Qt::QueuedConnection);
      QMetaObject::invokeMethod(&disk, [&disk] { disk.Refresh(); }, Qt::QueuedConnection);
    });
    // Joining here cannot block on the GUI thread, since the worker only posts. Afterwards both
    // requests are waiting before the event loop goes on.
    worker.join();
    // Three refreshes were asked for and two are shown: the running one, and one for the two that
    // waited. The browser must also be idle, so that a third listing would not go unnoticed.
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 2 && !disk.Busy(), 20000);
    QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>({"-1", "-1"}));
  }
};

QITONG_WINDOW_TEST_MAIN(DiskBrowserTest)
#include "disk_browser_test.moc"
