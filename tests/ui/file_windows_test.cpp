// Tests of the file windows (edit file, file password, move file) against the emulator.
#include <QtTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "api/file_operations.h"
#include "disk_windows_test_support.h"
#include "ui/edit_file_window.h"
#include "ui/file_password_window.h"
#include "ui/menu_dispatcher.h"
#include "ui/move_file_window.h"
#include "ui/text_codec.h"
#include "ui/toast.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;

namespace {

// Enters the folder titled `utf8Title` as a double click does and waits for its listing.
bool EnterFolder(MainWindow& main, const char* utf8Title) {
  const int row = RowNamed(main.Disk(), utf8Title);
  // An absent title ends here, before -1 could be used as the current row.
  if (row < 0) return false;
  main.超级列表框_网盘目录->setCurrentRow(row);
  // The spy is attached before the call, so a signal sent during the call is counted. Waiting
  // alone would miss it and run into the 10 second limit.
  QSignalSpy finished(&main.Disk(), &DiskBrowser::OperationFinished);
  main.Disk().EnterSelectedFolder();
  return finished.count() > 0 || finished.wait(10000);
}

// Waits until the move window has listed its targets.
bool WaitForTargets(MoveFileWindow& window) {
  QElapsedTimer timer;
  timer.start();
  // All three conditions are needed: the handler has run, no request is pending, and rows exist. A
  // window that closes without listing anything therefore gives false after 10 seconds.
  while (!(window.OpenedHandled() && !window.Busy() && window.RowCount() > 0)) {
    if (timer.elapsed() > 10000) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace

// Each test builds its own WindowTestWorld and main window, so moves, deletions and password
// changes do not carry over. Requests are cleared just before the step under test, which lets
// front() and the counts refer to that step alone.
class FileWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void editFileShowsTheNameAndSendsOnlyTheDescription() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* main = OpenLoadedWindow(world);
    const std::string id = UseContextRow(*main, "欢迎使用.txt");
    EditFileWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(window.isVisible());
    QCOMPARE(window.size(), QSize(350, 300));
    QCOMPARE(Tag(window.编辑框_文件名称), id);
    QCOMPARE(window.编辑框_文件名称->text(), QStringLiteral("欢迎使用.txt"));
    QCOMPARE(window.编辑框_文件备注->toPlainText(), QStringLiteral("演示账号的说明"));

    // Drops the requests made by loading and opening, so that the first "/doupload.php" body below
    // is the save.
    world.Emulator().ClearRequests();
    // The name is changed on purpose: the body below has no name field, and the emulator must
    // still hold the old name afterwards.
    window.编辑框_文件名称->setText(QStringLiteral("改名.txt"));
    window.编辑框_文件备注->setPlainText(QStringLiteral("说明 & 备注"));
    // Set up before the click, because the list refresh may finish while ClickAndWait is still
    // running its event loop.
    QSignalSpy refreshed(&main->Disk(), &DiskBrowser::OperationFinished);
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    QVERIFY(!window.isVisible());
    // The description travels as URL-encoded GBK, while the emulator's record is compared with the
    // plain text again.
    QCOMPARE(DiskBodies(world.Emulator()).front(),
             "task=11&file_id=" + id +
                 "&desc=" + core::UrlEncode(core::Utf8ToGbk("说明 & 备注"), true, true));
    QCOMPARE(world.Emulator().FindFile(id)->name, std::string("欢迎使用.txt"));
    QCOMPARE(world.Emulator().FindFile(id)->description, std::string("说明 & 备注"));
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("修改成功"));
    // The refresh has to be over before listings are counted; exactly one is expected for one
    // save.
    QVERIFY(refreshed.count() > 0 || refreshed.wait(10000));
    QCOMPARE(Listings(world.Emulator()), std::size_t(1));

    // On a folder row the window closes at once, asking nothing.
    UseContextRow(*main, "我的文档");
    world.Emulator().ClearRequests();
    EditFileWindow onFolder(*main);
    QVERIFY(ShowAndWaitOpened(onFolder));
    QVERIFY(!onFolder.isVisible());
    QCOMPARE(world.Emulator().Requests().size(), std::size_t(0));
  }

  void editFileOfAFileThatIsGoneToastsTheServiceMessageAndCloses() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string id = UseContextRow(*main, "欢迎使用.txt");
    // Deletes the file behind the main window's back: the list still holds the row, so the window
    // opens with an ID the service no longer knows.
    QVERIFY(!api::DeleteFile(id, world.Client().Cookie()).empty());
    EditFileWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(!window.isVisible());
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("文件不存在。"));
  }

  void filePasswordShowsTheLinkAndSavesWithoutReloading() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string id = UseContextRow(*main, "加密资料.rar");
    const QString link = QString::fromStdString(world.Emulator().ShareUrlOfFile(id));
    FilePasswordWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(window.选择框_文件密码开关->isChecked());
    QCOMPARE(window.size(), QSize(350, 300));
    QCOMPARE(window.编辑框_文件密码->text(), QStringLiteral("8888"));
    // The box's tag holds the bare link, while its visible text adds labels and the password on a
    // second line.
    QCOMPARE(ToQString(Tag(window.编辑框_文件外链)), link);
    QCOMPARE(window.编辑框_文件外链->toPlainText(),
             QStringLiteral("外链:") + link + QStringLiteral("\n密码:8888"));

    ClickCheckBox(window.选择框_文件密码开关);
    // Switching the password off folds the window: its height drops from 300 to 116, and the save
    // button rises by the same 184 pixels, from 224 to 40, the place of the hidden password box.
    QCOMPARE(window.size(), QSize(350, 116));
    QCOMPARE(window.按钮_保存->y(), 40);
    QVERIFY(!window.编辑框_文件密码->isVisible());

    world.Emulator().ClearRequests();
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    QVERIFY(!window.isVisible());
    // Switching off sends shows=0 but still passes the old password 8888 from the hidden box.
    QCOMPARE(DiskBodies(world.Emulator()).front(),
             "task=23&file_id=" + id + "&shows=0&shownames=8888");
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("密码已关闭"));
    // Checked straight after the save: an idle list and no folder page request together show that
    // no reload was started.
    QVERIFY(!main->Disk().Busy());
    QCOMPARE(Listings(world.Emulator()), std::size_t(0));
    QVERIFY(!world.Emulator().FindFile(id)->passwordOn);
  }

  void filePasswordCallsAShortFileCodeAMissingFile() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    UseContextRow(*main, "欢迎使用.txt");
    // A successful answer (zt is 1) whose f_id has just two characters. The window must treat it
    // as a missing file although the service reported no error.
    const std::string answer =
        R"({"zt":1,"info":{"pwd":"","onof":"0","f_id":"ab","is_newd":"https://s.x"}})";
    // Scripted after the main window has loaded, since from here on the account host is the
    // scripted one and no longer the emulator that served the login and the listing.
    devserver::ScriptedHost* host = ScriptDiskAnswer(world, answer);
    QVERIFY2(host, world.LastError().c_str());

    FilePasswordWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(!window.isVisible());
    // This message arrives through a dialog, unlike the deleted file's message, which is a toast.
    QCOMPARE(world.Dialogs().LastRequest().text, QStringLiteral("文件不存在!"));
    QCOMPARE(host->RequestsTo("/doupload.php").size(), std::size_t(1));
  }

  void moveToTheRootSendsMinusOneRefreshesAndCloses() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    QVERIFY(EnterFolder(*main, "我的文档"));
    const int row = RowNamed(main->Disk(), "报告.pdf");
    // The current row and the context row are separate states, so both are put on the file before
    // the menu command runs.
    main->超级列表框_网盘目录->setCurrentRow(row);
    const std::string id = UseContextRow(*main, "报告.pdf");

    main->Menus().Choose(kDiskMenu, QStringLiteral("移动文件"));
    // A QPointer turns null if the window is deleted on closing, so later checks can test it
    // without touching a dead object.
    QPointer<MoveFileWindow> window = main->findChild<MoveFileWindow*>();
    QVERIFY(window);
    QVERIFY(!window->isModal());
    QVERIFY(WaitForTargets(*window));
    QCOMPARE(Tag(window.data()), id);
    QCOMPARE(MoveFileWindow::RowTitle(*window->RowItem(0)), QStringLiteral("根目录"));
    QCOMPARE(MoveFileWindow::RowFolderId(*window->RowItem(0)), std::string("-1"));
    QVERIFY(MoveFileWindow::IsTarget(*window->RowItem(0)));
    // The root's folders stand under it; every one but the file's own is a target.
    QVERIFY(window->RowCount() > 2);
    // Row 0 is the root, so its folders start at 1. The file's present folder is listed too, but
    // is neither a target nor selectable.
    for (int row = 1; row < window->RowCount(); ++row) {
      QTreeWidgetItem* item = window->RowItem(row);
      QCOMPARE(item->parent(), window->RowItem(0));
      const bool own = MoveFileWindow::RowTitle(*item) == QStringLiteral("我的文档");
      QCOMPARE(MoveFileWindow::IsTarget(*item), !own);
      QCOMPARE(bool(item->flags() & Qt::ItemIsSelectable), !own);
    }

    // A double click on empty space does nothing and leaves the window enabled.
    world.Emulator().ClearRequests();
    QTreeWidget* list = window->超级列表框1;
    // With the root selected there is a valid target at hand, so a double click that went by the
    // selection instead of the spot clicked would send a move and fail the test.
    window->RowItem(0)->setSelected(true);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(150, 440));
    QTRY_VERIFY(window->isEnabled());
    QCOMPARE(DiskBodies(world.Emulator()).size(), std::size_t(0));
    QVERIFY(window->isVisible());

    // A double click on "根目录" moves the file there.
    QSignalSpy refreshed(&main->Disk(), &DiskBrowser::OperationFinished);
    // visualItemRect gives viewport coordinates, which is why the click goes to the viewport and
    // not to the tree itself.
    const QPoint root = list->visualItemRect(window->RowItem(0)).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, root);
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 10000);
    QCOMPARE(DiskBodies(world.Emulator()).front(), "task=20&folder_id=-1&file_id=" + id);
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("移动成功（目标文件夹：根目录）"));
    QCOMPARE(world.Emulator().FindFile(id)->folderId, std::string("-1"));
    QVERIFY(refreshed.count() > 0 || refreshed.wait(10000));
    // The list still shows "我的文档", so after the refresh the moved file must be gone from it.
    QCOMPARE(RowNamed(main->Disk(), "报告.pdf"), -1);
  }

  // The move window shows the folders as a tree: a folder's subfolders are read (one folder page,
  // no details of its folders) when it is first opened; a folder deep down is chosen with the
  // keyboard and the file moves there. The window can be made larger and the tree fills it.
  void theMoveTreeOpensFoldersAndMovesIntoADeepOne() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* main = OpenLoadedWindow(world);
    const int row = RowNamed(main->Disk(), "欢迎使用.txt");
    main->超级列表框_网盘目录->setCurrentRow(row);
    const std::string id = UseContextRow(*main, "欢迎使用.txt");
    world.Emulator().ClearRequests();
    main->Menus().Choose(kDiskMenu, QStringLiteral("移动文件"));
    QPointer<MoveFileWindow> window = main->findChild<MoveFileWindow*>();
    QVERIFY(window);
    QVERIFY(WaitForTargets(*window));
    // Opening costs one task=19 request for the file and one folder page for the root "-1";
    // subfolders are not read ahead.
    QCOMPARE(DiskBodies(world.Emulator()), std::vector<std::string>{"task=19&file_id=" + id});
    QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{"-1"});
    QTreeWidgetItem* documents = window->RowItem(1);
    QVERIFY(documents != nullptr);
    QCOMPARE(MoveFileWindow::RowTitle(*documents), QStringLiteral("我的文档"));
    QCOMPARE(documents->childCount(), 0);  // not read before it is opened

    // Opening a folder reads its subfolders once.
    const auto open = [&](QTreeWidgetItem* folder) {
      QSignalSpy shown(window.data(), &MoveFileWindow::SubfoldersShown);
      folder->setExpanded(true);
      return shown.count() > 0 || shown.wait(10000);
    };
    // A read that fails says so under the folder, which closes and is read again when opened
    // again.
    devserver::Fault broken;
    broken.htmlErrorPage = true;
    // The fault is used up by one request, so opening the folder again below gets a proper page.
    broken.remaining = 1;
    world.Emulator().SetFault("/mydisk.php", broken, devserver::Host::kAccount);
    // Taken before the failure: the notice becomes a child item of the folder, yet RowCount must
    // not count it as a folder row.
    const int rows = window->RowCount();
    QSignalSpy toasts(main->气球提示框1, &Toast::Shown);
    QVERIFY(open(documents));
    QCOMPARE(documents->childCount(), 1);
    QVERIFY(documents->child(0)->text(0).startsWith(QStringLiteral("没有读出子文件夹：")));
    QVERIFY(!documents->isExpanded());
    // The folder closes, so a toast tells it too.
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.front().front().toString(), documents->child(0)->text(0));
    QCOMPARE(window->RowCount(), rows);
    // Removes the failed read from the record, so that the listings compared below are the two
    // successful ones.
    world.Emulator().ClearRequests();
    QVERIFY(open(documents));
    QTreeWidgetItem* year = window->FolderRow(world.Emulator().FindFolderByName("2024")->id);
    QVERIFY(year != nullptr);
    QCOMPARE(year->parent(), documents);
    QVERIFY(open(year));
    const std::string deepId = world.Emulator().FindFolderByName("项目 资料")->id;
    QTreeWidgetItem* deep = window->FolderRow(deepId);
    QVERIFY(deep != nullptr);
    // Copied now, because the item may be gone with the window by the time the toast is compared.
    const QString deepTitle = MoveFileWindow::RowTitle(*deep);
    QCOMPARE(deep->parent(), year);
    QVERIFY(MoveFileWindow::IsTarget(*deep));
    // One page per opened folder, in the order opened: first "我的文档", then "2024".
    QCOMPARE(ListedFolders(world.Emulator()),
             std::vector<std::string>({MoveFileWindow::RowFolderId(*documents),
                                       MoveFileWindow::RowFolderId(*year)}));
    QCOMPARE(DiskBodies(world.Emulator()).size(), std::size_t(0));
    // Closing and reopening a folder that was read must reuse its rows, so the count of listings
    // stays at two.
    documents->setExpanded(false);
    documents->setExpanded(true);
    QCOMPARE(ListedFolders(world.Emulator()).size(), std::size_t(2));

    // Resizable, the tree filling the window above the row of buttons (42 pixels).
    window->resize(420, 600);
    // 600 - 42 = 558 for the height, at full width. The check is retried because the new layout
    // may arrive with later events.
    QTRY_COMPARE(window->超级列表框1->size(), QSize(420, 558));
    // A picture is saved when the environment variable names a directory; otherwise the step is
    // skipped.
    if (const QByteArray dir = qgetenv("QITONG_SCREENSHOT_DIR"); !dir.isEmpty()) {
      QVERIFY(window->grab().save(QString::fromLocal8Bit(dir) + "/move-file-tree.png"));
    }

    // Enter on the deep folder moves the file there, as a double click does.
    QTreeWidget* tree = window->超级列表框1;
    tree->setCurrentItem(deep);
    QTest::keyClick(tree, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 10000);
    // No "/doupload.php" request has been made since the last clearing, as checked above, so the
    // first body is the move.
    QCOMPARE(DiskBodies(world.Emulator()).front(),
             "task=20&folder_id=" + deepId + "&file_id=" + id);
    QCOMPARE(main->气球提示框1->LastText(),
             QStringLiteral("移动成功（目标文件夹：") + deepTitle + QStringLiteral("）"));
    QCOMPARE(world.Emulator().FindFile(id)->folderId, deepId);
  }

  // The buttons of the move window: 取消 closes it without a request, 确定 moves the file into
  // the selected folder as a double click does.
  void theMoveWindowsButtonsCancelAndMove() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    QVERIFY(EnterFolder(*main, "我的文档"));
    const int row = RowNamed(main->Disk(), "报告.pdf");
    // Cancel has to come first: it leaves the file in place, so `row` is still right for the
    // second pass, whereas 确定 takes the file out of this folder.
    for (const char* button : {"按钮_取消", "按钮_确定"}) {
      main->超级列表框_网盘目录->setCurrentRow(row);
      const std::string id = UseContextRow(*main, "报告.pdf");
      main->Menus().Choose(kDiskMenu, QStringLiteral("移动文件"));
      QPointer<MoveFileWindow> window = main->findChild<MoveFileWindow*>();
      QVERIFY(window);
      QVERIFY(WaitForTargets(*window));
      // Selected directly and without a click, so both buttons start from the same valid target
      // and differ in nothing but what they do with it.
      window->RowItem(0)->setSelected(true);
      world.Emulator().ClearRequests();
      auto* pressed = window->findChild<QPushButton*>(QString::fromUtf8(button));
      QVERIFY2(pressed != nullptr, button);
      QTest::mouseClick(pressed, Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 10000);
      // Wrapped in QByteArray to compare the characters; two bare literals would compare as
      // pointers.
      if (QByteArray(button) == "按钮_取消") {
        QCOMPARE(DiskBodies(world.Emulator()).size(), std::size_t(0));
        // The file must still be in the folder the disk list shows.
        QCOMPARE(world.Emulator().FindFile(id)->folderId, main->Disk().CurrentFolderId());
      } else {
        QCOMPARE(DiskBodies(world.Emulator()).front(), "task=20&folder_id=-1&file_id=" + id);
        QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("移动成功（目标文件夹：根目录）"));
        QCOMPARE(world.Emulator().FindFile(id)->folderId, std::string("-1"));
      }
      // A closed window may be merely hidden and still be a child of the main window. Deleting it
      // keeps findChild in the next pass from returning the old one.
      if (window) delete window.data();
    }
  }
};

QITONG_WINDOW_TEST_MAIN(FileWindowsTest)

#include "file_windows_test.moc"
