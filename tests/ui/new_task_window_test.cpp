// Tests of the new-task window: prefilled texts, the parse shown row by row and stopped, renaming,
// the storage folder, and the ticked rows handed to the download list.
#include <QtTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "disk_windows_test_support.h"
#include "transfer/item_list.h"
#include "ui/menu_dispatcher.h"
#include "ui/new_task_window.h"
#include "ui/tab_control.h"
#include "ui/text_codec.h"
#include "ui/toast.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;
using transfer::DownloadColumn;

namespace {

// The share link of a file on the emulated disk. The name must be one the emulator holds, since
// the result of the lookup is dereferenced directly.
QString ShareOf(WindowTestWorld& world, const char* utf8Name) {
  return QString::fromStdString(
      world.Emulator().ShareUrlOfFile(world.Emulator().FindFileByName(utf8Name)->id));
}

// Presses "解析" and waits until the parse has ended.
bool Parse(NewTaskWindow& window) {
  // The spy exists before the click. A parse that is not over within 20 seconds gives false, and
  // so does one that ends inside the click itself, because wait() looks only for later signals.
  QSignalSpy finished(&window, &NewTaskWindow::ParseFinished);
  QTest::mouseClick(window.按钮_解析, Qt::LeftButton);
  return finished.wait(20000);
}

// Renames a row in place, as the user does: F2, the new text, Enter.
void Rename(NewTaskWindow& window, int row, const QString& name) {
  QTreeWidget* list = window.超级列表框1;
  list->setCurrentItem(list->topLevelItem(row), 0);
  list->editItem(list->topLevelItem(row), 0);
  // The tree puts its in-place editor inside the viewport, so that is where it is searched for; it
  // exists only while a cell is being edited.
  auto* editor = list->viewport()->findChild<QLineEdit*>();
  QVERIFY(editor);
  // With the old name selected, the first key typed replaces it instead of adding to it.
  editor->selectAll();
  QTest::keyClicks(editor, name);
  QTest::keyClick(editor, Qt::Key_Return);  // the list takes the text a moment later
  QTRY_COMPARE(list->topLevelItem(row)->text(0), name);
}

}  // namespace

// The tests drive the window through its controls. The usual order is to fill the clipboard,
// construct the window, which takes its text from there, parse, adjust rows or folder, and press
// the add button. Results are then read from the main window's download list, tab caption and
// toast. Each test has its own world.
class NewTaskWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWithTheClipboardAndTheFixedLocation() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* main = OpenLoadedWindow(world);
    // The fixed location and the clipboard are set before the window is constructed. It is never
    // shown here, so the prefilled texts must be in place once the constructor returns.
    main->编辑框_固定下载储存位置->setText(QStringLiteral("/data/下载/"));
    QGuiApplication::clipboard()->setText(ShareOf(world, "欢迎使用.txt"));
    NewTaskWindow window(*main);
    QCOMPARE(window.windowTitle(), QStringLiteral("新建任务"));
    QCOMPARE(window.size(), QSize(380, 510));
    QCOMPARE(window.编辑框_任务地址->toPlainText(), ShareOf(world, "欢迎使用.txt"));
    QCOMPARE(window.编辑框_储存位置->text(), QStringLiteral("/data/下载/"));
    QCOMPARE(window.按钮_选择储存目录->geometry(), QRect(327, 413, 40, 24));
    QTreeWidget* list = window.超级列表框1;
    QCOMPARE(list->columnWidth(0), 200);
    QCOMPARE(list->columnWidth(1), 50);
    QCOMPARE(list->columnWidth(2), 80);
    // The visible columns are name, type and size; the rest hold data that the user does not see.
    for (int hidden : {3, 4, 5}) QVERIFY(list->isColumnHidden(hidden));
  }

  void parsedRowsAreListedTickedRenamedAndAddedInOrder() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const QString plain = QString::fromStdString(
        world.Emulator().PlainUrlOfFile(world.Emulator().FindFileByName("报告.pdf")->id, true));
    // One link per line: a share, a share with its password written directly after the link, and a
    // plain download link. The password must be split off although no space comes before it.
    QGuiApplication::clipboard()->setText(ShareOf(world, "欢迎使用.txt") + QStringLiteral("\n") +
                                          ShareOf(world, "加密资料.rar") +
                                          QStringLiteral("密码:8888\n") + plain + "\n");
    NewTaskWindow window(*main);
    window.show();
    QSignalSpy listed(&window, &NewTaskWindow::RowListed);
    QVERIFY(Parse(window));
    QCOMPARE(listed.count(), 3);
    // Rows() is read into a local vector, which is still used after the add to compare the third
    // row's name.
    std::vector<share::TaskRow> rows = window.Rows();
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[0].Name, "欢迎使用.txt"_gbk);
    QCOMPARE(rows[0].Type, std::string(".txt"));
    QCOMPARE(rows[1].Password, std::string("8888"));
    // A direct link for the protected share shows that the password found in the text was put to
    // use.
    QVERIFY(!rows[1].DirectLink.empty());
    // For the plain link the size stays unknown, and the row is listed and ticked all the same.
    QCOMPARE(rows[2].Size, "未知"_gbk);
    for (const auto& row : rows) QVERIFY(row.Checked);

    // Renamed in place: the type follows the new name. The middle row is unticked.
    Rename(window, 0, QStringLiteral("a.rar"));
    QCOMPARE(window.超级列表框1->topLevelItem(0)->text(1), QStringLiteral(".rar"));
    // Changing a tick is also a change of the item, so the next check makes sure that it leaves
    // the type in the row above as it was.
    window.超级列表框1->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(window.超级列表框1->topLevelItem(0)->text(1), QStringLiteral(".rar"));

    // The folder is entered without a final slash, while the saved tasks are expected to have one:
    // "tasks" becomes "tasks/".
    window.编辑框_储存位置->setText(ToQString(world.RunDir() + "tasks"));
    QTest::mouseClick(window.按钮_加入下载列表, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    transfer::DownloadList& downloads = main->Downloads();
    // Three rows less the unticked one make two. Serial numbers are given to the added tasks, so
    // the third row gets 2, not 3.
    QCOMPARE(downloads.Count(), 2);
    const auto first = transfer::DownloadCells(*downloads.At(0));
    QCOMPARE(first[DownloadColumn::kSerial], std::string("1"));
    QCOMPARE(first[DownloadColumn::kFileName], std::string("a.rar"));
    QCOMPARE(first[DownloadColumn::kProgress], "等待下载"_gbk);
    // A task from a share keeps the share link, while the plain link of the second task is
    // expected in the direct link column.
    QCOMPARE(first[DownloadColumn::kShareLink], FromQString(ShareOf(world, "欢迎使用.txt")));
    QCOMPARE(first[DownloadColumn::kSaveDir], world.RunDir() + "tasks/");
    const auto second = transfer::DownloadCells(*downloads.At(1));
    QCOMPARE(second[DownloadColumn::kSerial], std::string("2"));
    QCOMPARE(second[DownloadColumn::kFileName], rows[2].Name);
    QCOMPARE(second[DownloadColumn::kFileSize], "未知"_gbk);
    QCOMPARE(second[DownloadColumn::kDirectLink], FromQString(plain));
    // The caption carries the number of tasks and may follow a moment after the add, so it is
    // polled.
    QTRY_COMPARE(main->选择夹_网盘->TabText(1), QStringLiteral("下载列表2"));
  }

  // A link the download list holds already, or the same file into the same folder, is skipped
  // and said so; a second paste of the same text adds nothing.
  void tasksAlreadyInTheListAreSkipped() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const QString plain = QString::fromStdString(
        world.Emulator().PlainUrlOfFile(world.Emulator().FindFileByName("报告.pdf")->id, true));
    const QString text = ShareOf(world, "欢迎使用.txt") + QStringLiteral("\n") + plain + "\n";
    const std::string dir = world.RunDir() + "tasks";
    // The first round adds two tasks and the second none, so the count is 2 after both.
    for (int paste = 0; paste < 2; ++paste) {
      QGuiApplication::clipboard()->setText(text);
      // The window lives for one round only. The second paste therefore goes through a fresh
      // window, and the duplicates can be recognised only by what the download list holds.
      NewTaskWindow window(*main);
      window.show();
      QVERIFY(Parse(window));
      window.编辑框_储存位置->setText(ToQString(dir));
      QTest::mouseClick(window.按钮_加入下载列表, Qt::LeftButton);
      QCOMPARE(main->Downloads().Count(), 2);
    }
    QCOMPARE(main->气球提示框1->text(), QStringLiteral("2 个任务已在下载列表中，未重复添加"));
  }

  // The files of a shared folder go into a subfolder named after it while the box is ticked (as
  // it is at first), into the storage folder itself when it is not; a file share never does.
  void sharedFolderFilesKeepTheirFolderWhenTicked() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const QString folderShare =
        QString::fromStdString(world.Emulator().ShareUrlOfFolder("5100002"));
    const std::string storage = world.RunDir() + "tasks/";
    QVERIFY(QDir().mkpath(ToQString(storage)));
    for (const bool ticked : {true, false}) {
      // The file share goes to the same folder in both rounds, so without clearing the list the
      // second round would skip it as a duplicate and the count of four would fail.
      main->Downloads().Clear();
      QGuiApplication::clipboard()->setText(folderShare + QStringLiteral("密码:1234\n") +
                                            ShareOf(world, "欢迎使用.txt"));
      NewTaskWindow window(*main);
      QVERIFY(window.选择框_文件夹子目录->isChecked());
      window.show();
      QVERIFY(Parse(window));
      // The box is changed after the parse and before the add, so its state must be read when the
      // tasks are added.
      window.选择框_文件夹子目录->setChecked(ticked);
      window.编辑框_储存位置->setText(ToQString(storage));
      QTest::mouseClick(window.按钮_加入下载列表, Qt::LeftButton);
      const std::vector<transfer::DownloadItem> items = main->Downloads().Items();
      QCOMPARE(items.size(), std::size_t(4));  // 照片's three files, then the file share
      // The loop stops before the last item, which is the file share. Writing i + 1 < size()
      // instead of subtracting from the unsigned size keeps it from wrapping round on an empty
      // list.
      for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        QCOMPARE(items[i].SaveDir, ticked ? storage + "照片/"_gbk : storage);
      }
      QCOMPARE(items.back().SaveDir, storage);
    }
    // The test makes only the storage folder itself, so this subfolder must come from the program.
    QVERIFY(QDir(ToQString(storage + "照片"_gbk)).exists());
  }

  void noTickedRowAddsNothingButRewritesTheCaptionAndCloses() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    main->Downloads().AppendNumbered(transfer::DownloadItemOfCells(
        {"", "old.bin", "1 B", "等待下载"_gbk, "", "", "/tmp/", "x"}));
    // The count 99 is deliberately false: the list holds one row. Only a caption that was really
    // rewritten can read 1 at the end, even though nothing was added.
    main->SetTabCount(1, QStringLiteral("下载列表"), 99);
    QGuiApplication::clipboard()->setText(ShareOf(world, "欢迎使用.txt"));
    NewTaskWindow window(*main);
    window.show();
    QVERIFY(Parse(window));
    window.超级列表框1->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(window.按钮_加入下载列表, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(main->Downloads().Count(), 1);
    QTRY_COMPARE(main->选择夹_网盘->TabText(1), QStringLiteral("下载列表1"));
  }

  void aParseCanBeStoppedAndParsedAgain() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    devserver::Fault slow;
    // The delay of 60 seconds is longer than the 20 seconds allowed for the end of the parse, so a
    // pass means that stopping cut the request short. The fault is spent after one request, which
    // lets the second parse through.
    slow.delayMs = 60000;
    slow.remaining = 1;
    world.Emulator().SetFault("/i", slow, devserver::Host::kShare);
    QGuiApplication::clipboard()->setText(ShareOf(world, "欢迎使用.txt"));
    NewTaskWindow window(*main);
    window.show();
    QSignalSpy finished(&window, &NewTaskWindow::ParseFinished);
    QTest::mouseClick(window.按钮_解析, Qt::LeftButton);
    // The click returns while the parse is still running. The same button now stops it, and adding
    // is barred until it ends.
    QVERIFY(window.Parsing());
    QCOMPARE(window.按钮_解析->text(), QStringLiteral("停止解析"));
    QVERIFY(!window.按钮_加入下载列表->isEnabled());
    // Stopped while the service holds the share page back.
    QTRY_VERIFY_WITH_TIMEOUT(!world.Emulator().RequestsTo("/i", devserver::Host::kShare).empty(),
                             10000);
    QTest::mouseClick(window.按钮_解析, Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    // A stopped parse leaves no half-finished row and puts both buttons back to their idle state.
    QCOMPARE(window.超级列表框1->topLevelItemCount(), 0);
    QCOMPARE(window.按钮_解析->text(), QStringLiteral("解析"));
    QVERIFY(window.按钮_加入下载列表->isEnabled());

    QVERIFY(Parse(window));
    QCOMPARE(window.超级列表框1->topLevelItemCount(), 1);
  }

  // A chat line gives no row; a link that fails is listed with its reason, cannot be ticked,
  // and is not added even when ticked from code.
  void failedLinksSayWhyAndAreNeverAdded() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    // The unknown link points at the emulator's own share host, so the emulator answers it.
    const QString dead = QStringLiteral("https://") +
                         QString::fromStdString(world.Emulator().ShareHost()) +
                         QStringLiteral("/inothing");
    // The text mixes chat words with links. The first link is followed by a password label with no
    // password, the second has words before it and a wrong code after a full-width colon, and the
    // third does not exist. Three links must give three rows.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("给你分享几个文件：\n") + ShareOf(world, "欢迎使用.txt") +
        QStringLiteral(" 密码:\n大文件 ") + ShareOf(world, "加密资料.rar") +
        QStringLiteral(" 提取码：0000\n") + dead + QStringLiteral("\n"));
    NewTaskWindow window(*main);
    window.show();
    QVERIFY(Parse(window));
    QTreeWidget* list = window.超级列表框1;
    QCOMPARE(list->topLevelItemCount(), 3);
    // Failures are told in their rows, so no toast has appeared.
    QCOMPARE(main->气球提示框1->LastText(), QString());

    QTreeWidgetItem* good = list->topLevelItem(0);
    QCOMPARE(good->text(0), QStringLiteral("欢迎使用.txt"));
    QCOMPARE(good->checkState(0), Qt::Checked);
    struct Failed {
      int row;
      QString shownName;
      QString reason;
    };
    // With no file name to show, a failed row shows its link instead, and the size column gives
    // the reason, which the tooltip repeats.
    for (const Failed& failed :
         {Failed{1, ShareOf(world, "加密资料.rar"), QStringLiteral("密码不正确")},
          Failed{2, dead, QStringLiteral("链接已失效")}}) {
      QTreeWidgetItem* item = list->topLevelItem(failed.row);
      QCOMPARE(item->text(0), failed.shownName);
      QCOMPARE(item->text(2), failed.reason);
      QCOMPARE(item->checkState(0), Qt::Unchecked);
      QVERIFY(!(item->flags() & Qt::ItemIsUserCheckable));
      QVERIFY(!(item->flags() & Qt::ItemIsEditable));
      QVERIFY(item->toolTip(0).contains(failed.reason));
      QCOMPARE(ToQString(window.Rows()[failed.row].FailureText), failed.reason);
    }
    // The wrong password stays in the row's data instead of being dropped with the failure.
    QCOMPARE(window.Rows()[1].Password, std::string("0000"));

    // A click on the tick box unticks a usable row and does nothing to a failed one.
    auto clickTickBox = [list](int row) {
      // visualItemRect gives viewport coordinates, so the click goes to the viewport. Ten pixels
      // from the left edge, at half the row's height, is expected to hit the tick box.
      const QRect place = list->visualItemRect(list->topLevelItem(row));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        QPoint(place.left() + 10, place.center().y()));
    };
    // Two clicks take the row from ticked to unticked and back, so that it is still ticked for the
    // add below.
    clickTickBox(0);
    QCOMPARE(good->checkState(0), Qt::Unchecked);
    clickTickBox(0);
    QCOMPARE(good->checkState(0), Qt::Checked);
    clickTickBox(1);
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);

    // The missing flag stops only the user; setCheckState works regardless. The add must therefore
    // look at the failure itself, and one task, the usable one, arrives.
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    window.编辑框_储存位置->setText(ToQString(world.RunDir()));
    QTest::mouseClick(window.按钮_加入下载列表, Qt::LeftButton);
    QCOMPARE(main->Downloads().Count(), 1);
    QCOMPARE(main->Downloads().At(0)->FileName, "欢迎使用.txt"_gbk);
  }

  // A text without a link lists nothing, and a toast says so.
  void aTextWithoutLinksSaysSo() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    QGuiApplication::clipboard()->setText(QStringLiteral("给你分享几个文件：\n晚点发你"));
    NewTaskWindow window(*main);
    window.show();
    // The end of the parse is signalled even when there is nothing to look up; otherwise this
    // would time out.
    QVERIFY(Parse(window));
    QCOMPARE(window.超级列表框1->topLevelItemCount(), 0);
    QCOMPARE(main->气球提示框1->LastText(),
             QStringLiteral("没有找到链接：外链和下载地址以 http:// 或 https:// 开头"));
  }

  // The window opens at the form's size with every control in its place, and a larger window
  // gives the list the room.
  void theWindowResizesAndTheListGrows() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    NewTaskWindow window(*main);
    window.show();
    // Geometry is read only once the window is on screen, when its controls have been laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(380, 510));
    const std::pair<QWidget*, QRect> places[] = {
        {window.编辑框_任务地址, QRect(8, 16, 360, 150)},
        {window.按钮_解析, QRect(8, 168, 360, 32)},
        {window.超级列表框1, QRect(8, 208, 360, 200)},
        {window.编辑框_储存位置, QRect(8, 416, 317, 20)},
        {window.按钮_选择储存目录, QRect(327, 413, 40, 24)},
        {window.按钮_加入下载列表, QRect(8, 440, 360, 32)},
        {window.选择框_文件夹子目录, QRect(8, 478, 360, 24)},
    };
    for (const auto& [control, place] : places) QCOMPARE(control->geometry(), place);
    QCOMPARE(window.超级列表框1->columnWidth(0), 200);
    // The smallest size lies below the opening size in both directions, so the window can shrink
    // as well as grow.
    QVERIFY(window.minimumSize().width() < 380 && window.minimumSize().height() < 510);

    window.resize(600, 800);
    // The window grows by 600 - 380 = 220 and 800 - 510 = 290, and the list takes both: 360 + 220
    // = 580 wide and 200 + 290 = 490 high.
    QTRY_COMPARE(window.超级列表框1->geometry(), QRect(8, 208, 580, 490));
    // The address box gains width only. Controls below the list move down by 290, and the folder
    // button also moves right: 327 + 220 = 547 and 413 + 290 = 703.
    QCOMPARE(window.编辑框_任务地址->geometry(), QRect(8, 16, 580, 150));
    QCOMPARE(window.按钮_选择储存目录->geometry(), QRect(547, 703, 40, 24));
    QCOMPARE(window.编辑框_储存位置->geometry(), QRect(8, 706, 537, 20));
    QCOMPARE(window.选择框_文件夹子目录->geometry(), QRect(8, 768, 580, 24));
    // The name column takes the whole extra width, and the size column keeps its 80.
    QCOMPARE(window.超级列表框1->columnWidth(0), 200 + 220);
    QCOMPARE(window.超级列表框1->columnWidth(2), 80);
  }

  void anUnusableFolderIsRefusedAndTheOldOneKept() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    NewTaskWindow window(*main);
    window.编辑框_储存位置->setText(QStringLiteral("/kept/"));
    world.Dialogs().AnswerDirectory(QStringLiteral("/no/such/dir"));
    QTest::mouseClick(window.按钮_选择储存目录, Qt::LeftButton);
    // The last request is the message that follows the folder choice. It names the folder with the
    // final slash already added.
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("该位置不能进行保存\r\n/no/such/dir/"));
    QCOMPARE(window.编辑框_储存位置->text(), QStringLiteral("/kept/"));

    // RunDir() ends in a slash; it is cut off here so that the check below shows the window adding
    // it.
    const QString usable = ToQString(world.RunDir()).chopped(1);
    world.Dialogs().AnswerDirectory(usable);
    QTest::mouseClick(window.按钮_选择储存目录, Qt::LeftButton);
    // The first request recorded is the folder dialog of the first click, ahead of the refusal
    // message.
    QCOMPARE(world.Dialogs().Requests().front().title, QStringLiteral("请选择保存位置"));
    QCOMPARE(window.编辑框_储存位置->text(), usable + QStringLiteral("/"));

    // The user cancels: nothing changes.
    QTest::mouseClick(window.按钮_选择储存目录, Qt::LeftButton);
    QCOMPARE(window.编辑框_储存位置->text(), usable + QStringLiteral("/"));
  }
};

QITONG_WINDOW_TEST_MAIN(NewTaskWindowTest)

#include "new_task_window_test.moc"
