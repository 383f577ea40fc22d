// Tests of the download list's and the completed list's menus: enabling, deleting tasks and
// finished rows with their local files, copying links, opening files and their folders.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTableView>

#include "api/file_operations.h"
#include "disk_windows_test_support.h"
#include "transfer/item_list.h"
#include "ui/desktop_files.h"
#include "ui/item_list_model.h"
#include "ui/menu_dispatcher.h"
#include "ui/tab_control.h"
#include "ui/text_codec.h"
#include "ui/toast.h"
#include "ui/transfer_menus.h"
#include "ui/window_services.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;

namespace {

// A download or completed row; `dir` is the save directory, `link` and `password` the share.
transfer::DownloadItem Row(const std::string& name, const std::string& dir,
                           const std::string& link = "", const std::string& password = "",
                           const std::string& direct = "") {
  // The cells follow the list's column order, not the parameter order: `dir` comes after `link`
  // and `password`. The first cell stays blank here because AppendNumbered is what puts rows into
  // a list.
  return transfer::DownloadItemOfCells(
      {"", name, "1 KB", "等待下载"_gbk, link, password, dir, direct});
}

// Appends the rows to a list and waits until its view shows them.
bool Fill(transfer::DownloadList& list, DownloadListModel& model,
          const std::vector<transfer::DownloadItem>& rows) {
  for (const auto& row : rows) list.AppendNumbered(row);
  QElapsedTimer timer;
  timer.start();
  // The comparison is with the whole list, not with rows.size(), so a list that already holds rows
  // can be filled further.
  while (model.rowCount() != list.Count()) {
    if (timer.elapsed() > 5000) return false;
    // qWait keeps the event loop running, which lets a queued model update arrive; a plain sleep
    // would block it until the timeout.
    QTest::qWait(5);
  }
  return true;
}

// Succeeds only if all four bytes of "data" were written. Opening creates the file but no
// directory, so a test that uses a subdirectory has to call mkpath first.
bool MakeFile(const std::string& path) {
  QFile file(ToQString(path));
  return file.open(QIODevice::WriteOnly) && file.write("data") == 4;
}

bool Exists(const std::string& path) { return QFile::exists(ToQString(path)); }

// The enabled items of a freshly built "正在下载菜单".
QStringList EnabledItems(MainWindow& main) {
  QStringList enabled;
  // The menu gets the window as parent but is deleted here already, so repeated calls do not pile
  // up menus on the window.
  std::unique_ptr<QMenu> menu(main.Menus().Build(kDownloadingMenu, &main));
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->isEnabled()) enabled << action->text();
  }
  return enabled;
}

// Records what would go to the desktop; `handles` false acts as a desktop without a handler.
struct DesktopRecorder {
  // One entry per call, action and path joined by a space, such as "open /tmp/x/here.txt".
  QStringList calls;
  bool handles = true;
  DesktopRecorder() {
    // The handler captures `this`, so the recorder must stay where it was built for as long as the
    // handler is set. `handles` is read at each call, which lets a test change it after
    // construction.
    SetDesktopForTesting([this](const QString& action, const QString& path) {
      calls << action + QStringLiteral(" ") + path;
      return handles;
    });
  }
  // Removes the handler before its captured recorder goes away; otherwise a later test's open
  // command would call into a dead object.
  ~DesktopRecorder() { SetDesktopForTesting({}); }
};

}  // namespace

// Drives the two transfer lists through their context menus. A test builds its own WindowTestWorld
// and main window, fills a list, selects a row in the view and chooses an item by its text, then
// checks the list, the files, the clipboard, the toast or the scripted dialogs. The view follows
// the list with a delay, so rows must have reached the model before selectRow; Fill and the QTRY
// macros do that waiting.
class TransferMenusTest : public QObject {
  Q_OBJECT

 private slots:
  // The run states are reported by hand through TransferEvents, so no worker is needed to see the
  // menu change. The test selects no row, and the row commands such as "重试" are not among the
  // enabled items.
  void downloadMenuEnablesItemsByListAndWorker() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* main = OpenLoadedWindow(world);
    QCOMPARE(EnabledItems(*main), QStringList{QStringLiteral("新建任务")});

    QVERIFY(Fill(main->Downloads(), main->DownloadsModel(), {Row("a.zip", world.RunDir())}));
    const QStringList idle = {QStringLiteral("新建任务"),     QStringLiteral("开始任务"),
                              QStringLiteral("删除任务"),     QStringLiteral("复制文件外链"),
                              QStringLiteral("复制文件直链"), QStringLiteral("打开文件位置")};
    QCOMPARE(EnabledItems(*main), idle);

    // While the worker runs it asks for "停止任务" instead; while it stops, for neither.
    main->TransferEvents().RunStateChanged(transfer::RunState::kRunning);
    QStringList running = idle;
    // Index 1 is "开始任务"; start and stop share this place in the expected order, so one replaces
    // the other.
    running.replace(1, QStringLiteral("停止任务"));
    QCOMPARE(EnabledItems(*main), running);
    main->TransferEvents().RunStateChanged(transfer::RunState::kStopping);
    QStringList stopping = idle;
    stopping.removeAt(1);
    QCOMPARE(EnabledItems(*main), stopping);
  }

  // Takes three rows through the three outcomes: a.zip is refused during a run and later removed
  // with its file kept, b.zip is removed with its files, and c.zip has no file and goes without a
  // question.
  void deleteTaskIsRefusedWhileRunningAndAsksAboutTheLocalFile() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string dir = world.RunDir();
    // Partial files of the first two tasks, as stopped runs leave them.
    QVERIFY(MakeFile(dir + "a.zip.qtpart"));
    QVERIFY(MakeFile(dir + "b.zip.qtpart"));
    // The second file beside b.zip's partial data must disappear with it when the answer is Yes.
    QVERIFY(MakeFile(dir + "b.zip.qtpart.rec"));
    QVERIFY(
        Fill(main->Downloads(), main->DownloadsModel(),
             {Row("a.zip", dir, "https://127.0.0.1:1/ia"), Row("b.zip", dir), Row("c.zip", dir)}));
    main->超级列表框_下载列表->selectRow(0);

    // A run whose first link is still being resolved.
    std::atomic<bool> resolving{false};
    // Both flags are captured by reference and used while the run is under way, so WaitForRun has
    // to return before they go out of scope.
    std::atomic<bool> release{false};
    main->Downloader().SetResolver(
        [&](const std::string&, const std::string&, std::string&, std::string&, std::string&) {
          resolving = true;
          while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return std::string();
        });
    QVERIFY(main->Downloader().StartDownloads());
    // Without this wait the delete command could be chosen before the run has reached its first
    // link.
    QTRY_VERIFY(resolving);
    main->Menus().Choose(kDownloadingMenu, QStringLiteral("删除任务"));
    // The stop is requested while the resolver still blocks, so the run already knows of it when
    // the link returns. `release` must be set before WaitForRun, or the resolver would loop
    // forever and the wait with it.
    main->Downloader().StopDownloads();
    release = true;
    main->Downloader().WaitForRun();
    const auto refused = world.Dialogs().LastRequest();
    QCOMPARE(refused.text, QStringLiteral("正在下载任务中，请先停止！"));
    QCOMPARE(refused.icon, MessageIcon::Warning);
    QCOMPARE(main->Downloads().Count(), 3);

    // No keeps the file and still removes the row; the rows after it close the gap.
    world.Dialogs().AnswerQuestion(false);
    main->Menus().Choose(kDownloadingMenu, QStringLiteral("删除任务"));
    const auto asked = world.Dialogs().LastRequest();
    QCOMPARE(asked.title, QStringLiteral("删除提示"));
    // The question names the partial file, "a.zip.qtpart", and not the final name a.zip.
    QCOMPARE(asked.text,
             QStringLiteral("是否删除本地缓存文件？\r\n") + ToQString(dir + "a.zip.qtpart"));
    QVERIFY(Exists(dir + "a.zip.qtpart"));
    QCOMPARE(main->Downloads().Count(), 2);
    // Serial numbers count from 1 while row indexes count from 0: b.zip had number 2 and now shows
    // "1" at index 0.
    QCOMPARE(testutil::CellOf(main->Downloads(), 0, transfer::DownloadColumn::kSerial),
             std::string("1"));
    QCOMPARE(testutil::CellOf(main->Downloads(), 1, transfer::DownloadColumn::kSerial),
             std::string("2"));
    QTRY_COMPARE(main->选择夹_网盘->TabText(1), QStringLiteral("下载列表2"));

    // Yes deletes the file; a row without a file asks nothing.
    QTRY_COMPARE(main->DownloadsModel().rowCount(), 2);
    // b.zip is row 0 by now. Selecting before the model had dropped a.zip would have aimed at the
    // old row.
    main->超级列表框_下载列表->selectRow(0);
    world.Dialogs().AnswerQuestion(true);
    main->Menus().Choose(kDownloadingMenu, QStringLiteral("删除任务"));
    QTRY_VERIFY(!Exists(dir + "b.zip.qtpart"));
    QTRY_VERIFY(!Exists(dir + "b.zip.qtpart.rec"));
    QTRY_COMPARE(main->DownloadsModel().rowCount(), 1);
    main->超级列表框_下载列表->selectRow(0);
    // Remembers the number of dialogs so far; an unchanged number after the command shows that
    // c.zip raised neither a question nor a message.
    const std::size_t before = world.Dialogs().Requests().size();
    main->Menus().Choose(kDownloadingMenu, QStringLiteral("删除任务"));
    QCOMPARE(world.Dialogs().Requests().size(), before);
    QCOMPARE(main->Downloads().Count(), 0);
    QCOMPARE(world.Dialogs().UnansweredCount(), 0);
  }

  void copyShareLinkJoinsThePasswordWithoutBreak_data() {
    QTest::addColumn<bool>("completedList");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    const QString link = QStringLiteral("https://s.example/iAbc");
    QTest::newRow("download list, password")
        << false << QStringLiteral("12ab") << link + QStringLiteral("密码:12ab");
    QTest::newRow("download list, none") << false << QString() << link;
    QTest::newRow("completed list, password")
        << true << QStringLiteral("pw") << link + QStringLiteral("密码:pw");
  }

  void copyShareLinkJoinsThePasswordWithoutBreak() {
    QFETCH(bool, completedList);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    // List, model, view and menu must all be picked by the same flag; a row filled into one list
    // and selected in the other's view would test nothing.
    transfer::DownloadList& list = completedList ? main->Completed() : main->Downloads();
    DownloadListModel& model = completedList ? main->CompletedModel() : main->DownloadsModel();
    QVERIFY(Fill(list, model,
                 {Row("a.zip", world.RunDir(), "https://s.example/iAbc", FromQString(password))}));
    (completedList ? main->超级列表框_下载完成 : main->超级列表框_下载列表)->selectRow(0);
    main->Menus().Choose(completedList ? kCompletedMenu : kDownloadingMenu,
                         QStringLiteral("复制文件外链"));
    QCOMPARE(ClipboardText(), expected);
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("复制外链成功"));
  }

  void copyShareLinkOfARowWithoutOneSaysSoAndCopiesNothing() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    // The row has a direct link but no share link, which shows that the command does not fall back
    // to the direct one.
    QVERIFY(Fill(main->Completed(), main->CompletedModel(),
                 {Row("b.bin", world.RunDir(), "", "", "https://127.0.0.1:1/direct.bin")}));
    // A known text in the clipboard makes "nothing was copied" checkable.
    SetClipboardText("before");
    main->超级列表框_下载完成->selectRow(0);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("复制文件外链"));
    QCOMPARE(ClipboardText(), QStringLiteral("before"));
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("该文件没有外链"));
  }

  // Each delete question has a Cancel that keeps the rows and the files.
  void deleteQuestionsCancelDeletesNothing_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::newRow("删除任务") << kDownloadingMenu << QStringLiteral("删除任务");
    QTest::newRow("删除文件") << kCompletedMenu << QStringLiteral("删除文件");
    QTest::newRow("清空文件") << kCompletedMenu << QStringLiteral("清空文件");
  }

  void deleteQuestionsCancelDeletesNothing() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string dir = world.RunDir();
    const bool downloads = menu == kDownloadingMenu;
    // An unfinished download is on disk under its partial name, a finished one under its own name.
    // The file has to match the list, or the command finds nothing to ask about.
    const std::string file = dir + (downloads ? "a.zip.qtpart" : "a.zip");
    QVERIFY(MakeFile(file));
    transfer::DownloadList& list = downloads ? main->Downloads() : main->Completed();
    // b.zip has no file. For "清空文件", which covers the whole list, Cancel must keep such a row as
    // well.
    QVERIFY(Fill(list, downloads ? main->DownloadsModel() : main->CompletedModel(),
                 {Row("a.zip", dir), Row("b.zip", dir)}));
    (downloads ? main->超级列表框_下载列表 : main->超级列表框_下载完成)->selectRow(0);
    // Cancel differs from No: No keeps the file but still removes the row, Cancel keeps both.
    world.Dialogs().AnswerQuestion(Answer::Cancel);
    main->Menus().Choose(menu, item);
    // Shows that the question was really asked; a command that did nothing at all would pass the
    // checks below.
    QCOMPARE(world.Dialogs().LastRequest().kind, ScriptedDialogService::Kind::Question);
    // Gives a deletion that is carried out late the time to show itself. A QTRY macro would not
    // help, since it succeeds at once when nothing has changed yet.
    QTest::qWait(50);
    QCOMPARE(list.Count(), 2);
    QVERIFY(Exists(file));
    QCOMPARE(world.Dialogs().UnansweredCount(), 0);
  }

  void openCommandsSayWhenTheDesktopHasNoHandler() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    DesktopRecorder desktop;
    // From here on the recorder reports failure for each call, which is what the commands turn
    // into a message.
    desktop.handles = false;
    const std::string dir = world.RunDir() + "saved/";
    QVERIFY(QDir().mkpath(ToQString(dir)));
    QVERIFY(MakeFile(dir + "here.txt"));
    QVERIFY(Fill(main->Completed(), main->CompletedModel(), {Row("here.txt", dir)}));
    main->超级列表框_下载完成->selectRow(0);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("打开文件"));
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("无法打开文件，系统中没有能打开此类文件的程序！\r\n") +
                 ToQString(dir + "here.txt"));
    main->Menus().Choose(kCompletedMenu, QStringLiteral("打开文件位置"));
    // The message for the location names the save directory, while the one for opening names the
    // file.
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("无法打开文件位置，系统中没有可用的文件管理器！\r\n") + ToQString(dir));
    // One message per command, so neither of them reports the same failure twice.
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(2));
  }

  // A dead link keeps its row with the reason, asks nothing, leaves the clipboard alone, and the
  // row's own commands take it up again or hold it.
  void aDeadLinkKeepsItsRowAndTheRowCommandsFollowItsState() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    // Atomic because the resolver counts during a run while the test reads the number from its own
    // thread.
    std::atomic<int> resolved{0};
    main->Downloader().SetResolver([&](const std::string&, const std::string&, std::string&,
                                       std::string&, std::string& error) {
      ++resolved;
      // The resolver reports failure by an empty return value and gives the reason through
      // `error`; the row later shows this text behind "下载地址已失效：".
      error = "获取失败：获取二级跳转链接为空！"_gbk;
      return std::string();
    });
    QVERIFY(Fill(main->Downloads(), main->DownloadsModel(),
                 {Row("a.zip", world.RunDir(), "https://127.0.0.1:1/ia", "pw"),
                  Row("b.zip", world.RunDir(), "https://127.0.0.1:1/ib")}));
    SetClipboardText("before");
    QVERIFY(main->Downloader().StartDownloads());
    main->Downloader().WaitForRun();
    // Two rows, two calls: the failure of a.zip does not end the run, and a dead link is not tried
    // again within it.
    QCOMPARE(resolved.load(), 2);
    QCOMPARE(main->Downloads().Count(), 2);
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(0));
    QCOMPARE(ClipboardText(), QStringLiteral("before"));
    const QModelIndex progress =
        main->超级列表框_下载列表->model()->index(0, DownloadColumns::kProgress);
    QTRY_COMPARE(progress.data().toString(),
                 QStringLiteral("下载地址已失效：获取失败：获取二级跳转链接为空！"));
    // The window learns of the end of the run through events, so it can lag behind WaitForRun; the
    // row commands are tested only after it has caught up.
    QTRY_VERIFY(main->StartCommandEnabled());

    // A failed row can be retried or started, not stopped; "重试" tries it alone.
    main->超级列表框_下载列表->selectRow(0);
    // Builds the menu anew at each call, so the result reflects the present selection and row
    // state. Only the three row commands are looked at, in the order of this list.
    const auto enabled = [&] {
      QStringList items;
      std::unique_ptr<QMenu> menu(main->Menus().Build(kDownloadingMenu, main));
      for (const char16_t* item : {u"开始此任务", u"停止此任务", u"重试"}) {
        if (FindMenuAction(*menu, QString::fromUtf16(item))->isEnabled())
          items << QString::fromUtf16(item);
      }
      return items;
    };
    QCOMPARE(enabled(), (QStringList{QStringLiteral("开始此任务"), QStringLiteral("重试")}));
    main->Menus().Choose(kDownloadingMenu, QStringLiteral("重试"));
    QCOMPARE(main->气球提示框1->text(), QStringLiteral("正在重试：a.zip"));
    QVERIFY(main->气球提示框1->isVisible());
    main->Downloader().WaitForRun();
    // The count goes from 2 to 3: b.zip had failed as well but was not resolved again, so the
    // retry took only the selected row.
    QCOMPARE(resolved.load(), 3);
    QCOMPARE(main->Downloads().At(0)->State, transfer::ItemState::kFailed);

    // A waiting row can be stopped: it is held and a run leaves it out.
    main->超级列表框_下载列表->selectRow(1);
    // The first run left b.zip failed, so its state is set back by hand. The row is addressed by
    // its Id, not by its index.
    main->Downloads().Update(main->Downloads().At(1)->Id, [](transfer::DownloadItem& item) {
      item.State = transfer::ItemState::kWaiting;
    });
    QCOMPARE(enabled(), (QStringList{QStringLiteral("开始此任务"), QStringLiteral("停止此任务")}));
    main->Menus().Choose(kDownloadingMenu, QStringLiteral("停止此任务"));
    QVERIFY(main->Downloads().At(1)->Held);
    QTRY_COMPARE(main->超级列表框_下载列表->model()->index(1, DownloadColumns::kProgress).data(),
                 QVariant(QStringLiteral("已停止")));
    // Once held, the row offers the same commands as a failed one, and stopping it a second time
    // is not possible.
    QCOMPARE(enabled(), (QStringList{QStringLiteral("开始此任务"), QStringLiteral("重试")}));
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(0));
  }

  // Covers the three sources of a direct link in one list: a share that resolves, a stored direct
  // link without a share, and a share whose file is gone.
  void copyDirectLinkResolvesOrSaysThatNoneWasFound() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string fileId = world.Emulator().FindFileByName("欢迎使用.txt")->id;
    const std::string share = world.Emulator().ShareUrlOfFile(fileId);
    const std::string gone =
        world.Emulator().ShareUrlOfFile(world.Emulator().FindFileByName("手机客户端.apk")->id);
    // The share address was read before the deletion, because the file can no longer be looked up
    // by name afterwards. DeleteFile answers with a non-empty text here, which the test takes as
    // success.
    QVERIFY(!api::DeleteFile(world.Emulator().FindFileByName("手机客户端.apk")->id,
                             world.Client().Cookie())
                 .empty());
    QVERIFY(Fill(main->Completed(), main->CompletedModel(),
                 {Row("a.txt", world.RunDir(), share),
                  Row("b.bin", world.RunDir(), "", "", "https://127.0.0.1:1/direct.bin"),
                  Row("c.apk", world.RunDir(), gone)}));
    TransferMenus* menus = main->findChild<TransferMenus*>();
    QVERIFY(menus);

    // Resolved off the GUI thread, then copied.
    main->超级列表框_下载完成->selectRow(0);
    // The spy has to exist before the command is chosen, since a signal sent earlier would not be
    // recorded.
    QSignalSpy done(menus, &TransferMenus::DirectLinkDone);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("复制文件直链"));
    // The pending state can be checked here because the test has not yet returned to the event
    // loop; done.wait below runs it and lets the result in.
    QVERIFY(menus->ResolvingDirectLink());
    QVERIFY(IsBusy(main));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QVERIFY(ClipboardText().startsWith(
        QString::fromStdString(world.Emulator().BaseUrl(devserver::Host::kDownload))));
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("复制直链成功，请尽快使用!"));
    QVERIFY(!IsBusy(main));

    // Without a share link the stored direct link is copied at once.
    main->超级列表框_下载完成->selectRow(1);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("复制文件直链"));
    // No wait comes before this check: with a stored link the signal is sent while Choose is still
    // running.
    QCOMPARE(done.count(), 2);
    QCOMPARE(ClipboardText(), QStringLiteral("https://127.0.0.1:1/direct.bin"));

    // A share that no longer resolves copies nothing and says so.
    main->超级列表框_下载完成->selectRow(2);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("复制文件直链"));
    // The signal may already have come during Choose. Waiting without looking at the count first
    // would then time out, because wait only notices a further signal.
    QVERIFY(done.count() == 3 || done.wait(10000));
    QCOMPARE(done.at(2).at(0).toBool(), false);
    // The clipboard still holds the link of the row before, so the failed attempt neither replaced
    // nor emptied it.
    QCOMPARE(ClipboardText(), QStringLiteral("https://127.0.0.1:1/direct.bin"));
    QVERIFY(world.Dialogs().LastRequest().text.startsWith(
        QStringLiteral("没有获取到文件直链，未复制任何内容。")));
  }

  void clearAsksOnceForAllRows() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string dir = world.RunDir();
    for (const char* name : {"1.bin", "2.bin", "3.bin"}) QVERIFY(MakeFile(dir + name));
    QVERIFY(Fill(main->Completed(), main->CompletedModel(),
                 {Row("1.bin", dir), Row("2.bin", dir), Row("3.bin", dir)}));
    world.Dialogs().AnswerQuestion(false);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("清空文件"));
    // Three rows with three files still raise a single question.
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(1));
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("本地存在缓存文件，是否删除本地缓存文件？"));
    QTRY_COMPARE(main->Completed().Count(), 0);
    // The answer was No, so the list is emptied but the files stay, and the second half of the
    // test can use them.
    for (const char* name : {"1.bin", "2.bin", "3.bin"}) QVERIFY(Exists(dir + name));
    QTRY_COMPARE(main->选择夹_网盘->TabText(2), QStringLiteral("下载完成0"));

    // Yes deletes every file; rows whose file is missing are removed all the same.
    QVERIFY(Fill(main->Completed(), main->CompletedModel(),
                 {Row("9.bin", dir), Row("1.bin", dir), Row("2.bin", dir)}));
    world.Dialogs().AnswerQuestion(true);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("清空文件"));
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(2));
    // 9.bin never existed and must not stop the others from being deleted. 3.bin exists but is not
    // in the list this time, so it has to survive.
    QTRY_VERIFY(!Exists(dir + "1.bin") && !Exists(dir + "2.bin") && Exists(dir + "3.bin"));
    QTRY_COMPARE(main->Completed().Count(), 0);
  }

  // Follows two finished rows, one with its file and one without, through opening, locating,
  // queuing again and deleting. The steps build on each other: the copy queued in the middle
  // shifts the row used at the end.
  void finishedRowsOpenDeleteAndRequeue() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    DesktopRecorder desktop;
    const std::string dir = world.RunDir() + "saved";
    QVERIFY(QDir().mkpath(ToQString(dir)));
    QVERIFY(MakeFile(dir + "/here.txt"));
    // The save directory is stored without a final "/": the file is found all the same.
    QVERIFY(Fill(main->Completed(), main->CompletedModel(),
                 {Row("here.txt", dir, "https://s.example/iH"), Row("gone.txt", dir)}));
    const QString here = ToQString(dir + "/here.txt");

    main->超级列表框_下载完成->selectRow(0);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("打开文件"));
    main->Menus().Choose(kCompletedMenu, QStringLiteral("打开文件位置"));
    // Both commands pass the full path of the file, with the missing "/" put in; they differ only
    // in the action.
    QCOMPARE(desktop.calls,
             (QStringList{QStringLiteral("open ") + here, QStringLiteral("reveal ") + here}));

    // A missing file: "打开文件" says so; its location falls back to the save directory.
    desktop.calls.clear();
    // The calls were cleared first, so that the comparison below sees only what this row causes.
    main->超级列表框_下载完成->selectRow(1);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("打开文件"));
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("文件不存在！\r\n") + ToQString(dir + "/gone.txt"));
    main->Menus().Choose(kCompletedMenu, QStringLiteral("打开文件位置"));
    // "打开文件" made no desktop call for the missing file, so the directory is the only entry.
    QCOMPARE(desktop.calls, QStringList{QStringLiteral("reveal ") + ToQString(dir)});

    // "下载文件" queues a copy of the row.
    main->超级列表框_下载完成->selectRow(0);
    main->Menus().Choose(kCompletedMenu, QStringLiteral("下载文件"));
    QCOMPARE(main->Downloads().Count(), 1);
    QCOMPARE(testutil::CellOf(main->Downloads(), 0, transfer::DownloadColumn::kProgress),
             "等待下载"_gbk);
    QTRY_COMPARE(main->选择夹_网盘->TabText(1), QStringLiteral("下载列表1"));

    // "删除文件" answered Yes deletes the file and the row.
    world.Dialogs().AnswerQuestion(true);
    // Row 0, here.txt, is still selected. Queuing it did not take it out of the completed list, so
    // two rows become one and gone.txt remains.
    main->Menus().Choose(kCompletedMenu, QStringLiteral("删除文件"));
    QTRY_VERIFY(!Exists(dir + "/here.txt"));
    QTRY_COMPARE(main->Completed().Count(), 1);
    QTRY_COMPARE(main->选择夹_网盘->TabText(2), QStringLiteral("下载完成1"));

    // The download list's location opens the save directory while the file is not there yet.
    desktop.calls.clear();
    QVERIFY(Fill(main->Downloads(), main->DownloadsModel(), {Row("later.bin", dir)}));
    // Index 1, because the copy of here.txt queued above still occupies index 0.
    main->超级列表框_下载列表->selectRow(1);
    main->Menus().Choose(kDownloadingMenu, QStringLiteral("打开文件位置"));
    // The action here is "open" on the directory, whereas the completed list uses "reveal" in the
    // same situation.
    QCOMPARE(desktop.calls, QStringList{QStringLiteral("open ") + ToQString(dir)});
  }
};

QITONG_WINDOW_TEST_MAIN(TransferMenusTest)

#include "transfer_menus_test.moc"
