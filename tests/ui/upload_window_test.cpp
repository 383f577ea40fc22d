// Tests of the upload window: the size rule, files from the chooser and from drops, uploads into
// the folder shown when each file was added, the single worker, the refresh at the end and the
// close question.
#include <QtTest>

#include <map>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include "disk_windows_test_support.h"
#include "transfer/item_list.h"
#include "transfer/upload_service.h"
#include "ui/item_list_model.h"
#include "ui/progress_delegate.h"
#include "ui/text_codec.h"
#include "ui/upload_window.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;
using ui::UploadColumns;

namespace {

// A file of `size` bytes (sparse: large sizes cost no disk); its path.
QString MakeFile(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  if (size > 0 && size < 4096) {
    file.write(QByteArray(static_cast<int>(size), 'u'));
  } else {
    file.resize(size);
  }
  return path;
}

// Drops local files on a widget as the desktop does.
void Drop(QWidget* target, const QStringList& paths) {
  auto* data = new QMimeData();
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  const QPointF at(10, 10);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  delete data;
}

// A cell of the upload list as the window shows it.
std::string Cell(UploadWindow& window, int row, int column) {
  const std::optional<transfer::UploadItem> item = window.Rows().At(row);
  return item ? FromQString(UploadColumns::Display(*item, column).toString()) : std::string();
}

std::string State(UploadWindow& window, int row) {
  return Cell(window, row, UploadColumns::kState);
}

}  // namespace

class UploadWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void layoutAndTheSizeRule() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* main = OpenLoadedWindow(world);
    (void)main;
    UploadWindow* window = UploadWindow::Open(world.Client());
    QCOMPARE(window->windowTitle(), QStringLiteral("上传文件"));
    QCOMPARE(window->size(), QSize(614, 379));
    QCOMPARE(window->标签1->text(), QStringLiteral("上传限制：单文件超出100MB、空文件无法上传"));
    QTableView* list = window->超级列表框_上传列表;
    QCOMPARE(list->geometry(), QRect(8, 56, 592, 288));
    const int widths[] = {50, 200, 100, 200};
    for (int column = 0; column < 4; ++column) QCOMPARE(list->columnWidth(column), widths[column]);
    QVERIFY(list->isColumnHidden(4) && list->isColumnHidden(5));

    const QString dir = ToQString(world.RunDir()) + QStringLiteral("files");
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
    const QStringList chosen = {
        MakeFile(dir + QStringLiteral("/empty.txt"), 0),
        MakeFile(dir + QStringLiteral("/one.txt"), 1),
        MakeFile(dir + QStringLiteral("/limit.zip"), transfer::kMaxUploadBytes),
        MakeFile(dir + QStringLiteral("/over.zip"), transfer::kMaxUploadBytes + 1),
        dir + QStringLiteral("/sub"),
        dir + QStringLiteral("/missing.txt")};
    world.Dialogs().AnswerFiles(chosen);
    QTest::mouseClick(window->按钮_添加文件, Qt::LeftButton);
    QCOMPARE(world.Dialogs().Requests().at(0).title, QStringLiteral("添加文件"));
    // One message names the files left out, with the reason.
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(2));
    const auto refused = world.Dialogs().LastRequest();
    QCOMPARE(refused.kind, ScriptedDialogService::Kind::Message);
    QCOMPARE(refused.owner, static_cast<QWidget*>(window));
    QCOMPARE(refused.text,
             QStringLiteral("以下文件无法上传：\r\n") + chosen[0] + QStringLiteral("：空文件\r\n") +
                 chosen[3] + QStringLiteral("：超过100MB\r\n") + chosen[4] +
                 QStringLiteral("：不是普通文件\r\n") + chosen[5] + QStringLiteral("：文件不存在"));
    QCOMPARE(window->Rows().Count(), 2);
    QCOMPARE(Cell(*window, 0, UploadColumns::kFileName), std::string("one.txt"));
    QCOMPARE(Cell(*window, 0, UploadColumns::kFileSize), std::string("1 B"));
    QCOMPARE(Cell(*window, 1, UploadColumns::kFileName), std::string("limit.zip"));
    QCOMPARE(Cell(*window, 1, UploadColumns::kFileSize), std::string("100 MB"));
    QCOMPARE(State(*window, 1), "等待上传"_gbk);

    // Three files of one directory: three rows whose path is that directory with a final "/".
    QStringList three;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      three << MakeFile(dir + QStringLiteral("/") + QString::fromUtf8(name), 3);
    }
    world.Dialogs().AnswerFiles(three);
    QTest::mouseClick(window->按钮_添加文件, Qt::LeftButton);
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(3));  // nothing refused: no message
    QCOMPARE(window->Rows().Count(), 5);
    for (int row = 2; row < 5; ++row) {
      QCOMPARE(Cell(*window, row, UploadColumns::kFilePath), FromQString(dir) + "/");
      QCOMPARE(Cell(*window, row, UploadColumns::kSerial), std::to_string(row + 1));
      QCOMPARE(Cell(*window, row, UploadColumns::kFolderId), std::string("-1"));
    }
    QTRY_COMPARE(list->model()->rowCount(), 5);
    QCOMPARE(list->model()->index(0, 2).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));

    // Larger, the list and its file names take the room; back, the places are those above.
    window->resize(814, 479);
    QTRY_COMPARE(list->geometry(), QRect(8, 56, 792, 388));
    QCOMPARE(list->columnWidth(UploadColumns::kFileName), 400);
    QCOMPARE(window->按钮_开始上传->geometry(), QRect(192, 16, 80, 32));
    window->resize(614, 379);
    QTRY_COMPARE(list->geometry(), QRect(8, 56, 592, 288));
    QCOMPARE(list->columnWidth(UploadColumns::kFileName), 200);
    QCOMPARE(window->标签1->geometry(), QRect(280, 24, 320, 24));
  }

  // While a file goes out its row shows a bar with the percent and the speed, and the line
  // below the list its bytes; here the service keeps its answer: every byte is out, and the row
  // says that the service has still to confirm, never "100%" as if the upload were done.
  void theFileBeingSentShowsItsProgress() {
    WindowTestWorld world;
    OpenLoadedWindow(world);
    devserver::Fault slow;
    slow.delayMs = 60000;
    slow.remaining = 1;
    world.Emulator().SetFault("/fileup.php", slow, devserver::Host::kAccount);
    QPointer<UploadWindow> window = UploadWindow::Open(world.Client());
    QTableView* list = window->超级列表框_上传列表;
    QVERIFY(qobject_cast<ProgressDelegate*>(list->itemDelegateForColumn(UploadColumns::kState)));
    const QString path =
        MakeFile(ToQString(world.RunDir()) + QStringLiteral("大文件.bin"), 2 * 1024 * 1024);
    QCOMPARE(window->AddFiles(FromQString(path)), 1);
    window->StartUpload();
    const auto state = [list] { return list->model()->index(0, UploadColumns::kState); };
    QTRY_COMPARE_WITH_TIMEOUT(state().data(ItemRole::kRaw), QVariant(1.0), 10000);
    const QString shown = state().data(Qt::DisplayRole).toString();
    QCOMPARE(shown, QStringLiteral("正在上传：等待服务器确认"));
    QTRY_VERIFY(window->标签_上传进度->text().startsWith(
        QStringLiteral("正在上传：大文件.bin  2 MB/2 MB  ")));

    world.Dialogs().AnswerQuestion(true);
    window->close();
    QTRY_VERIFY(!window);
  }

  // Escape closes the window as its close box does: at once when idle, after asking while an
  // upload runs.
  void escapeClosesTheWindow() {
    WindowTestWorld world;
    OpenLoadedWindow(world);
    QPointer<UploadWindow> window = UploadWindow::Open(world.Client());
    QVERIFY(window->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window || !window->isVisible());
  }

  void uploadsGoToTheFolderShownWhenAddedThenTheListRefreshes() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const QString dir = ToQString(world.RunDir());
    UploadWindow* window = UploadWindow::Open(world.Client());
    QCOMPARE(window->AddFiles(FromQString(MakeFile(dir + QStringLiteral("root.txt"), 10))), 1);

    // Into "我的文档" before the second file is added.
    const int folder = RowNamed(main->Disk(), "我的文档");
    const std::string folderId = main->Disk().RowAt(folder)->Id;
    main->超级列表框_网盘目录->setCurrentRow(folder);
    QSignalSpy entered(&main->Disk(), &DiskBrowser::OperationFinished);
    main->Disk().EnterSelectedFolder();
    QVERIFY(entered.wait(10000));
    QCOMPARE(window->AddFiles(FromQString(MakeFile(dir + QStringLiteral("docs.txt"), 20))), 1);
    QCOMPARE(Cell(*window, 1, UploadColumns::kFolderId), folderId);

    world.Emulator().ClearRequests();
    QSignalSpy finished(window, &UploadWindow::UploadFinished);
    QSignalSpy refreshed(&main->Disk(), &DiskBrowser::OperationFinished);
    QTest::mouseClick(window->按钮_开始上传, Qt::LeftButton);
    QVERIFY(!window->按钮_开始上传->isEnabled());
    // A second start while the worker runs does nothing.
    window->StartUpload();
    QVERIFY(finished.wait(20000));
    QVERIFY(window->按钮_开始上传->isEnabled());
    QCOMPARE(world.Emulator().Uploads().size(), std::size_t(2));
    QCOMPARE(State(*window, 0), "上传成功"_gbk);
    QCOMPARE(State(*window, 1), "上传成功"_gbk);
    QCOMPARE(world.Emulator().FindFileByName("root.txt")->folderId, std::string("-1"));
    QCOMPARE(world.Emulator().FindFileByName("docs.txt")->folderId, folderId);

    // The folder the browser shows is reloaded once the pass is done.
    QVERIFY(refreshed.count() > 0 || refreshed.wait(10000));
    QCOMPARE(Listings(world.Emulator()), std::size_t(1));
    QVERIFY(RowNamed(main->Disk(), "docs.txt") >= 0);
  }

  // A dropped folder: the disk folders of the same name are used, the missing one is made, every
  // file gets a row for its own disk folder, and the refused file is named with its reason.
  void aDroppedFolderUploadsItsTreeIntoTheFoldersThatExist() {
    WindowTestWorld world;
    OpenLoadedWindow(world);  // the window the upload window belongs to
    const QString top = ToQString(world.RunDir()) + QStringLiteral("本地/我的文档");
    QVERIFY(QDir().mkpath(top + QStringLiteral("/2024/新的")));
    MakeFile(top + QStringLiteral("/新文件.txt"), 5);
    MakeFile(top + QStringLiteral("/2024/三月计划.txt"), 6);
    MakeFile(top + QStringLiteral("/2024/新的/空.txt"), 0);
    MakeFile(top + QStringLiteral("/2024/新的/b.txt"), 7);
    UploadWindow* window = UploadWindow::Open(world.Client());
    QSignalSpy added(window, &UploadWindow::FoldersAdded);
    // With the folder, an empty file: it is named in the folder's message.
    const QString zero = MakeFile(ToQString(world.RunDir()) + QStringLiteral("零.txt"), 0);
    Drop(window, {top, zero});
    QVERIFY(added.wait(20000));
    QCOMPARE(added.at(0).at(0).toInt(), 3);
    QCOMPARE(window->Rows().Count(), 3);
    // Making the missing folder reloads the disk list, so the folder's id is read from the
    // service rather than from the list.
    std::string docs;
    for (const api::FolderEntry& folder : world.Client().ReadFolder("-1").Folders) {
      if (folder.Name == "我的文档"_gbk) docs = folder.Id;
    }
    QVERIFY(!docs.empty());
    std::map<std::string, std::string> folderOf;
    for (const transfer::UploadItem& item : window->Rows().Items()) {
      folderOf[item.FileName] = item.FolderId;
    }
    QCOMPARE(folderOf["新文件.txt"_gbk], docs);
    QCOMPARE(folderOf["三月计划.txt"_gbk], std::string("5100011"));  // the existing 2024
    const std::string made = folderOf["b.txt"];
    QVERIFY(!made.empty() && made != "5100011" && made != docs);
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(1));
    const auto box = world.Dialogs().LastRequest();
    QCOMPARE(box.kind, ScriptedDialogService::Kind::Message);
    QVERIFY2(box.text.contains(QStringLiteral("空.txt：空文件")), qPrintable(box.text));
    QVERIFY2(box.text.contains(zero + QStringLiteral("：空文件")), qPrintable(box.text));

    QSignalSpy finished(window, &UploadWindow::UploadFinished);
    window->StartUpload();
    QVERIFY(finished.wait(20000));
    QCOMPARE(world.Emulator().Uploads().size(), std::size_t(3));
    QCOMPARE(world.Emulator().FindFileByName("b.txt")->folderId, made);
    // The root still holds one "我的文档".
    int named = 0;
    for (const api::FolderEntry& folder : world.Client().ReadFolder("-1").Folders) {
      named += folder.Name == "我的文档"_gbk ? 1 : 0;
    }
    QCOMPARE(named, 1);
  }

  // A dropped folder with a link out of it and a file whose name holds CR LF: the link is named
  // as refused, the file goes up; without the service the row says it cannot connect.
  void aDroppedFolderRefusesLinksOutOfItAndNamesAMissingService() {
    WindowTestWorld world;
    OpenLoadedWindow(world);
    const QString top = ToQString(world.RunDir()) + QStringLiteral("本地/外链");
    QVERIFY(QDir().mkpath(top));
    const QString secret = MakeFile(ToQString(world.RunDir()) + QStringLiteral("secret"), 9);
    QVERIFY(QFile::link(secret, top + QStringLiteral("/key")));
    MakeFile(top + QStringLiteral("/a\r\nb.txt"), 4);
    UploadWindow* window = UploadWindow::Open(world.Client());
    QSignalSpy added(window, &UploadWindow::FoldersAdded);
    Drop(window, {top});
    QVERIFY(added.wait(20000));
    QCOMPARE(added.at(0).at(0).toInt(), 1);
    QCOMPARE(window->Rows().At(0)->FileName, "a\r\nb.txt"_gbk);
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(1));
    const QString text = world.Dialogs().LastRequest().text;
    QVERIFY2(text.contains(QStringLiteral("key：符号链接指向文件夹之外")), qPrintable(text));

    world.Emulator().Stop();
    QSignalSpy finished(window, &UploadWindow::UploadFinished);
    window->StartUpload();
    QVERIFY(finished.wait(20000));
    QCOMPARE(State(*window, 0), "无法连接服务（连接被拒绝）"_gbk);
  }

  void closingWhileUploadingAsksNoKeepsItYesEndsIt() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    (void)main;
    devserver::Fault slow;
    slow.delayMs = 60000;
    slow.remaining = 1;
    world.Emulator().SetFault("/fileup.php", slow, devserver::Host::kAccount);
    QPointer<UploadWindow> window = UploadWindow::Open(world.Client());
    window->AddFiles(FromQString(MakeFile(ToQString(world.RunDir()) + QStringLiteral("s.txt"), 5)));
    window->StartUpload();
    QTRY_VERIFY_WITH_TIMEOUT(State(*window, 0).rfind("正在上传"_gbk, 0) == 0, 10000);

    world.Dialogs().AnswerQuestion(false);
    window->close();
    const auto asked = world.Dialogs().LastRequest();
    QCOMPARE(asked.text, QStringLiteral("还有上传任务未完成，是否终止上传?"));
    QCOMPARE(asked.title, QStringLiteral("提示"));
    QCOMPARE(asked.icon, MessageIcon::Warning);
    QCOMPARE(asked.owner, static_cast<QWidget*>(window.data()));
    QVERIFY(window && window->isVisible());
    QVERIFY(window->Uploading());

    world.Dialogs().AnswerQuestion(true);
    window->close();
    QTRY_VERIFY(!window);
    QVERIFY(UploadWindow::Instance() == nullptr);
  }

  void filesDroppedOnTheDiskListOpenTheWindow() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    QVERIFY(UploadWindow::Instance() == nullptr);
    const QString dir = ToQString(world.RunDir());
    Drop(main->超级列表框_网盘目录->viewport(), {MakeFile(dir + QStringLiteral("d1.txt"), 7),
                                                 MakeFile(dir + QStringLiteral("d2.txt"), 8)});
    UploadWindow* window = UploadWindow::Instance();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    QCOMPARE(window->Rows().Count(), 2);

    // Dropped on the window itself, and on the list again: the same window takes them.
    Drop(window, {MakeFile(dir + QStringLiteral("d3.txt"), 9)});
    Drop(main->超级列表框_网盘目录->viewport(), {dir + QStringLiteral("d1.txt")});
    QCOMPARE(UploadWindow::Instance(), window);
    QCOMPARE(window->Rows().Count(), 4);
  }
};

QITONG_WINDOW_TEST_MAIN(UploadWindowTest)

#include "upload_window_test.moc"
