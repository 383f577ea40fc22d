// Tests of "网盘菜单" fitted to what it was opened on (a folder, a file, several rows, empty
// space), of renaming with F2 against the emulator, and of Enter on a file.
#include <QtTest>

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "api/folder_operations.h"
#include "core/text.h"
#include "disk_windows_test_support.h"
#include "transfer/item_list.h"
#include "ui/disk_browser.h"
#include "ui/menu_dispatcher.h"
#include "ui/text_codec.h"
#include "ui/toast.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;

namespace {

// Selects exactly the rows titled `titles` in the icon view, the first one current.
void SelectNamed(MainWindow& window, const QStringList& titles) {
  QListWidget* list = window.超级列表框_网盘目录;
  list->clearSelection();
  bool first = true;
  for (const QString& title : titles) {
    const int row = RowNamed(window.Disk(), title.toUtf8().constData());
    QVERIFY2(row >= 0, qPrintable(title));
    list->item(row)->setSelected(true);
    if (first) list->setCurrentRow(row, QItemSelectionModel::Current);
    first = false;
  }
}

// The items of a built menu that are enabled, in order.
QStringList EnabledItems(const QMenu& menu) {
  QStringList enabled;
  for (QAction* action : menu.actions()) {
    if (!action->isSeparator() && action->isEnabled()) enabled << action->text();
  }
  return enabled;
}

}  // namespace

class DiskMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void theMenuFitsWhatIsUnderIt_data() {
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("one folder") << QStringList{"照片"}
                                << QStringList{"新建文件夹", "删除文件夹", "重命名",
                                               "修改文件备注", "设置文件密码", "上传文件",
                                               "下载文件", "下载文件夹", "删除文件", "分享文件"};
    QTest::newRow("one file") << QStringList{"欢迎使用.txt"}
                              << QStringList{"新建文件夹", "移动文件", "重命名", "修改文件备注",
                                             "设置文件密码", "上传文件", "下载文件", "删除文件",
                                             "分享文件"};
    QTest::newRow("several files") << QStringList{"欢迎使用.txt", "手机客户端.apk"}
                                   << QStringList{"新建文件夹", "上传文件", "下载文件",
                                                  "删除文件"};
    QTest::newRow("a file and a folder")
        << QStringList{"欢迎使用.txt", "照片"}
        << QStringList{"新建文件夹", "上传文件", "下载文件", "下载文件夹", "删除文件"};
    QTest::newRow("empty space") << QStringList{}
                                 << QStringList{"新建文件夹", "上传文件", "下载文件夹"};
  }

  // Every item stays in the menu, in its place; what cannot act on the selection is greyed.
  void theMenuFitsWhatIsUnderIt() {
    QFETCH(QStringList, selected);
    QFETCH(QStringList, enabled);
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    SelectNamed(*window, selected);
    DiskBrowser& disk = window->Disk();
    const QRect at = selected.isEmpty()
                         ? QRect()
                         : disk.ShownView().visualRect(disk.ShownView().currentIndex());
    // Empty space: below the last row.
    disk.ShowContextMenu(selected.isEmpty() ? QPoint(5, disk.ShownView().viewport()->height() - 5)
                                            : at.center());
    QTRY_VERIFY(ShownDiskMenu() != nullptr);
    QMenu* menu = ShownDiskMenu();
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QString() : action->text());
    QCOMPARE(texts, MenuItems(kDiskMenu));
    QCOMPARE(EnabledItems(*menu), enabled);
    menu->close();
  }

  // F2 on a folder asks for the name (the old one offered), renames it through the folder edit
  // with its description kept, and the list shows the new name; a cancelled box sends nothing.
  void f2RenamesAFolderAndKeepsItsDescription() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    const std::string id = disk.RowAt(RowNamed(disk, "照片"))->Id;
    const std::string description = world.Emulator().FindFolder(id)->description;
    QVERIFY2(!description.empty(), "the fixture's folder has a description to keep");

    SelectNamed(*window, {QStringLiteral("照片")});
    world.Emulator().ClearRequests();
    world.Dialogs().AnswerText(std::nullopt);
    QTest::keyClick(&disk.ShownView(), Qt::Key_F2);
    QCOMPARE(world.Dialogs().LastRequest().initial, QStringLiteral("照片"));
    QCOMPARE(world.Emulator().Requests().size(), std::size_t(0));

    QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
    world.Dialogs().AnswerText(QStringLiteral(" 旅行 & 照片 "));
    QTest::keyClick(&disk.ShownView(), Qt::Key_F2);
    QVERIFY(finished.wait(10000));
    QCOMPARE(world.Emulator().FindFolder(id)->name, std::string("旅行 & 照片"));
    QCOMPARE(world.Emulator().FindFolder(id)->description, description);
    QVERIFY(RowNamed(disk, "旅行 & 照片") >= 0);
    QCOMPARE(RowNamed(disk, "照片"), -1);
  }

  // A folder the service no longer has: the rename says so and the list is refreshed.
  void renamingAGoneFolderSaysSo() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    const std::string id = disk.RowAt(RowNamed(disk, "照片"))->Id;
    QVERIFY(!api::DeleteFolder(id, world.Client().Cookie()).empty());
    SelectNamed(*window, {QStringLiteral("照片")});
    QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
    world.Dialogs().AnswerText(QStringLiteral("新名字"));
    window->Menus().Choose(kDiskMenu, QStringLiteral("重命名"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(window->气球提示框1->LastText(), QStringLiteral("文件夹不存在。"));
    QCOMPARE(world.Emulator().FindFolder(id)->name, std::string("照片"));
    QCOMPARE(RowNamed(disk, "照片"), -1);
  }

  // Enter on a file queues its download, into the fixed folder when the setting says so.
  void enterOnAFileQueuesItsDownload() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    world.Client().Switches().UseFixedDownloadDir = true;
    window->TransferEvents().SetFixedDownloadDir(world.RunDir() + "下载/"_gbk);
    SelectNamed(*window, {QStringLiteral("欢迎使用.txt")});
    QSignalSpy queued(&disk, &DiskBrowser::DownloadQueued);
    QTest::keyClick(&disk.ShownView(), Qt::Key_Return);
    QVERIFY(queued.wait(10000));
    QCOMPARE(window->Downloads().Count(), 1);
    QCOMPARE(ToQString(testutil::CellOf(window->Downloads(), 0,
                                        transfer::DownloadColumn::kFileName)),
             QStringLiteral("欢迎使用.txt"));
    QCOMPARE(testutil::CellOf(window->Downloads(), 0, transfer::DownloadColumn::kSaveDir),
             world.RunDir() + "下载/"_gbk);
    QCOMPARE(disk.PathButtonCount(), 1);
  }
};

QTEST_MAIN(DiskMenuTest)
#include "disk_menu_test.moc"
