// Tests of a folder listing that the service refuses part-way (the session ends between two file
// pages): the browser shows the service's message and keeps the listing it had.
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>

#include "disk_windows_test_support.h"
#include "ui/text_codec.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;

namespace {

const QString kExpired = QStringLiteral("登录超时，请重新登录。");

// The session ends just before the second file page of the next listing is handled, once its
// folder page has been read (the folder page and the folder information requests go beside the
// file pages, in no fixed order).
void ExpireBeforeSecondFilePage(WindowTestWorld& world) {
  devserver::Fault expire;
  expire.endSessions = true;
  expire.bodyPrefix = "task=5&";
  expire.awaitHandled = "/mydisk.php";
  expire.skip = 1;
  expire.remaining = 1;
  world.Emulator().SetFault("/doupload.php", expire, devserver::Host::kAccount);
}

QStringList Titles(DiskBrowser& disk) {
  QStringList titles;
  for (int row = 0; row < disk.RowCount(); ++row) titles << ToQString(disk.RowAt(row)->Title);
  return titles;
}

QStringList ListTexts(QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
  return texts;
}

// Runs `start` and waits until the browser's operation has ended.
bool RunAndWait(DiskBrowser& disk, const std::function<void()>& start) {
  QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
  start();
  return finished.count() > 0 || finished.wait(10000);
}

}  // namespace

class DiskListingRefusalTest : public QObject {
  Q_OBJECT

 private slots:
  // Entering a folder: the list, its selection, the path bar and the current listing stay those
  // of the folder shown before; one message tells why. After a new login the same folder opens.
  void enteringAFolderRefusedOnItsSecondPageKeepsThePreviousListing() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(0));  // a normal listing says nothing
    const QStringList rootTitles = Titles(disk);
    const QStringList rootTexts = ListTexts(*window->超级列表框_网盘目录);
    const int photos = RowNamed(disk, "照片");
    QVERIFY(photos >= 0);
    const std::string photosId = disk.RowAt(photos)->Id;
    SelectOnly(*window, photos);

    ExpireBeforeSecondFilePage(world);
    world.Emulator().ClearRequests();
    QVERIFY(RunAndWait(disk, [&] { disk.EnterSelectedFolder(); }));

    // The service was asked for the folder and refused its second file page.
    QCOMPARE(ListedFolders(world.Emulator()), std::vector<std::string>{photosId});
    QCOMPARE(DiskBodies(world.Emulator()).size(), std::size_t(2));
    // One box with the service's message, owned by the main window.
    const auto requests = world.Dialogs().Requests();
    QCOMPARE(requests.size(), std::size_t(1));
    QCOMPARE(requests[0].kind, ScriptedDialogService::Kind::Message);
    QCOMPARE(requests[0].title, QStringLiteral("提示"));
    QVERIFY2(requests[0].text.startsWith(kExpired), qPrintable(requests[0].text));
    QVERIFY(requests[0].text.contains(QStringLiteral("之前的内容")));
    QCOMPARE(requests[0].icon, MessageIcon::Warning);
    QCOMPARE(requests[0].owner, static_cast<QWidget*>(window));
    // Nothing of the refused folder is presented as its content.
    QCOMPARE(Titles(disk), rootTitles);
    QCOMPARE(ListTexts(*window->超级列表框_网盘目录), rootTexts);
    QCOMPARE(disk.SelectedRows(), std::vector<int>{photos});
    QCOMPARE(disk.PathButtonCount(), 1);
    QCOMPARE(disk.CurrentFolderId(), std::string("-1"));
    QVERIFY(!disk.Busy());

    // After logging in again the folder opens as usual, without a message.
    world.LogIn();
    QVERIFY(RunAndWait(disk, [&] { disk.EnterSelectedFolder(); }));
    QCOMPARE(disk.PathButtonCount(), 2);
    QCOMPARE(disk.CurrentFolderId(), photosId);
    QStringList photoTitles = Titles(disk);
    photoTitles.sort();
    QCOMPARE(photoTitles,
             (QStringList{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg"),
                          QStringLiteral("全景.png")}));
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(1));
  }

  // Going back along the path bar and refreshing: the path bar keeps its buttons and the list the
  // folder it showed, scrolled where it was.
  void pathBarAndRefreshRefusedKeepTheShownFolder() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    window->resize(300, 200);  // small enough for the root to scroll
    const int documents = RowNamed(disk, "我的文档");
    const std::string documentsId = disk.RowAt(documents)->Id;
    SelectOnly(*window, documents);
    QVERIFY(RunAndWait(disk, [&] { disk.EnterSelectedFolder(); }));
    QCOMPARE(disk.PathButtonCount(), 2);
    const QStringList documentTitles = Titles(disk);

    // Back to the root, refused: still in 我的文档.
    ExpireBeforeSecondFilePage(world);
    QVERIFY(RunAndWait(disk, [&] { disk.GoToPathButton(0); }));
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(1));
    QVERIFY(world.Dialogs().LastRequest().text.startsWith(kExpired));
    QCOMPARE(disk.PathButtonCount(), 2);
    QCOMPARE(disk.PathButtonFolderId(1), documentsId);
    QCOMPARE(disk.CurrentFolderId(), documentsId);
    QCOMPARE(Titles(disk), documentTitles);

    // Back to the root with a new session, scrolled down; then a refused refresh.
    world.LogIn();
    QVERIFY(RunAndWait(disk, [&] { disk.GoToPathButton(0); }));
    QCOMPARE(disk.PathButtonCount(), 1);
    const QStringList rootTitles = Titles(disk);
    window->超级列表框_网盘目录->doItemsLayout();  // the range the user sees once laid out
    QScrollBar* bar = window->超级列表框_网盘目录->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    ExpireBeforeSecondFilePage(world);
    QVERIFY(RunAndWait(disk, [&] { disk.Refresh(); }));
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(2));
    QCOMPARE(Titles(disk), rootTitles);
    QCOMPARE(bar->value(), scrolled);
    QCOMPARE(disk.PathButtonCount(), 1);
    QCOMPARE(disk.CurrentFolderId(), std::string("-1"));
  }

  // The box the user sees, through the real dialog service.
  void theRefusalBoxShowsTheServiceMessage() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    DiskBrowser& disk = window->Disk();
    ScopedDialogService real(nullptr);
    QString seenTitle;
    QString seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        closer.stop();
        box->buttons().front()->click();
        return;
      }
    });
    closer.start(5);
    ExpireBeforeSecondFilePage(world);
    QVERIFY(RunAndWait(disk, [&] { disk.Refresh(); }));
    QCOMPARE(seenTitle, QStringLiteral("提示"));
    QCOMPARE(seenText, kExpired + QStringLiteral("\n\n文件列表没有读完，列表仍显示之前的内容。"));
    QCOMPARE(seenIcon, QMessageBox::Warning);
  }
};

QITONG_WINDOW_TEST_MAIN(DiskListingRefusalTest)
#include "disk_listing_refusal_test.moc"
