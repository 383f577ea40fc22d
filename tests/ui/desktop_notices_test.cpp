// Tests of the desktop notices: one at the end of a download run and of an upload run, with the
// counts and the failed names, and the hint that closing leaves the program in the tray, once.
#include <QtTest>

#include <QFile>
#include <QSignalSpy>

#include "disk_windows_test_support.h"
#include "transfer/item_list.h"
#include "ui/desktop_notices.h"
#include "ui/system_tray.h"
#include "ui/text_codec.h"
#include "ui/upload_window.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;

namespace {

// The path comes back only when the file opened and took the whole content; otherwise the result
// is an empty string. The QFile destructor closes the file on return, so the bytes are flushed
// before a caller passes the path on.
QString NoticeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// A notice as one line: "title|text", "!" first for a warning.
QString Line(const DesktopNotice& notice) {
  // The parentheses matter: + binds tighter than ?:, so without them a warning would give only "!"
  // and lose its title and text.
  return (notice.Warning ? QStringLiteral("!") : QString()) + notice.Title + QStringLiteral("|") +
         notice.Text;
}

}  // namespace

class DesktopNoticesTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt runs the test slot of the same name once for each row added here. The column names and
  // types must match the QFETCH lines there.
  void theEndOfARunIsToldWithCountsAndTheFirstFailedNames_data() {
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("done");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QString>("told");
    const QStringList none;
    // An empty expectation means that no notice is due: nothing was done and nothing failed.
    QTest::newRow("nothing done") << false << 0 << none << QString();
    QTest::newRow("downloads done")
        << false << 3 << none << QStringLiteral("下载完成|3 个文件已下载完成");
    QTest::newRow("uploads done") << true << 1 << none
                                  << QStringLiteral("上传完成|1 个文件已上传完成");
    QTest::newRow("only failures") << false << 0 << QStringList{QStringLiteral("a.zip")}
                                   << QStringLiteral("!下载失败|1 个文件下载失败：a.zip");
    // The number of failures is not a column of its own. It is the length of the name list, so two
    // names give "2 个文件上传失败".
    QTest::newRow("both") << true << 2
                          << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}
                          << QStringLiteral(
                                 "!上传结束|2 个文件上传完成，2 个文件上传失败：a.txt、b.txt");
    // The count and the names part here: all 4 failures are counted, but only the first three are
    // named and "等" stands for the fourth.
    QTest::newRow("many failures named three")
        << false << 0
        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                       QStringLiteral("4")}
        << QStringLiteral("!下载失败|4 个文件下载失败：1、2、3 等");
  }
  void theEndOfARunIsToldWithCountsAndTheFirstFailedNames() {
    QFETCH(bool, upload);
    QFETCH(int, done);
    QFETCH(QStringList, failed);
    QFETCH(QString, told);
    RunCounts counts;
    counts.Done = done;
    counts.Failed = failed;
    const DesktopNotice notice =
        RunEndNotice(upload ? TransferKind::kUpload : TransferKind::kDownload, counts);
    // A notice without a title is compared as an empty string. Line() would turn it into "|",
    // which could not equal the empty expectation.
    QCOMPARE(notice.Title.isEmpty() ? QString() : Line(notice), told);
  }

  // File names are the service's text: in the body the notification service gets, markup in
  // them is text, never a link or an image.
  void failedNamesReachTheNotificationServiceAsText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inBody");
    QTest::newRow("link") << QStringLiteral("<a href=\"https://x.example/\">a</a>.zip")
                          << QStringLiteral(
                                 "&lt;a href=&quot;https://x.example/&quot;&gt;a&lt;/a&gt;.zip");
    QTest::newRow("image") << QStringLiteral("<img src='file:///etc/passwd'>")
                           << QStringLiteral("&lt;img src=&#39;file:///etc/passwd&#39;&gt;");
    QTest::newRow("entity") << QStringLiteral("R&amp;D.txt") << QStringLiteral("R&amp;amp;D.txt");
    QTest::newRow("plain") << QStringLiteral("报告 1.txt") << QStringLiteral("报告 1.txt");
  }
  void failedNamesReachTheNotificationServiceAsText() {
    QFETCH(QString, name);
    QFETCH(QString, inBody);
    RunCounts counts;
    counts.Failed = {name};
    const DesktopNotice notice = RunEndNotice(TransferKind::kDownload, counts);
    QCOMPARE(NotificationBody(notice), QStringLiteral("1 个文件下载失败：") + inBody);
  }

  void aDownloadRunEndsWithOneNotice() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string id = world.Emulator().FindFileByName("手机客户端.apk")->id;
    const std::string dir = world.RunDir();
    // The rows go straight into the download list, so the test needs no folder listing or save
    // dialog. The emulator's direct URL makes this one succeed, and the next row is there to fail.
    main->Downloads().AppendNumbered(transfer::WaitingDownload(
        "好.apk"_gbk, "", "", "", dir, world.Emulator().DirectUrlOfFile(id)));
    // Nothing listens on port 1: the connection is refused.
    main->Downloads().AppendNumbered(
        transfer::WaitingDownload("坏.zip"_gbk, "", "", "", dir, "https://127.0.0.1:1/bad.zip"));
    QVERIFY(main->Downloader().StartDownloads());
    // Keeps the event loop running while the transfers work, for up to 20 seconds. On a timeout
    // the macro leaves the test, so the next line reads index 0 only when it exists.
    QTRY_COMPARE_WITH_TIMEOUT(world.Notices().size(), std::size_t(1), 20000);
    QCOMPARE(Line(world.Notices()[0]),
             QStringLiteral("!下载结束|1 个文件下载完成，1 个文件下载失败：坏.zip"));
  }

  void anUploadRunEndsWithOneNotice() {
    WindowTestWorld world;
    OpenLoadedWindow(world);
    const QString dir = ToQString(world.RunDir());
    UploadWindow* window = UploadWindow::Open(world.Client());
    QCOMPARE(window->AddFiles(FromQString(NoticeFile(dir + QStringLiteral("好.txt"), "good"))), 1);
    // A folder the service does not know: the upload is refused.
    QCOMPARE(window->Service().AddUploadFiles(
                 FromQString(NoticeFile(dir + QStringLiteral("bad.txt"), "bad")), "999999"),
             1);
    // The spy is connected before the upload starts, so that no emission is missed.
    QSignalSpy finished(window, &UploadWindow::UploadFinished);
    window->StartUpload();
    QVERIFY(finished.wait(20000));
    // Polled instead of compared at once, so the test does not depend on whether the notice comes
    // before or after UploadFinished.
    QTRY_COMPARE(world.Notices().size(), std::size_t(1));
    QCOMPARE(Line(world.Notices()[0]),
             QStringLiteral("!上传结束|1 个文件上传完成，1 个文件上传失败：bad.txt"));
  }

  void closingToTheTrayHintsOnceEver() {
    WindowTestWorld world;
    SystemTray::SetAvailableForTesting(true);
    MainWindow* main = OpenLoadedWindow(world);
    main->close();
    QVERIFY(main->isHidden());
    QCOMPARE(world.Notices().size(), std::size_t(1));
    QCOMPARE(world.Notices()[0].Title, QStringLiteral("栖桐云盘仍在运行"));
    // This stored value is what lets a later window know that the hint was given; it is compared
    // as GBK bytes.
    QCOMPARE(world.Config("配置", "托盘提示"), "真"_gbk);

    main->ShowMainWindow();
    main->close();
    QVERIFY(main->isHidden());
    // The next start of the program remembers it too.
    delete main;
    MainWindow* again = OpenLoadedWindow(world);
    again->close();
    QVERIFY(again->isHidden());
    // Three closes by two windows of the same world, and still the one notice from the first
    // close.
    QCOMPARE(world.Notices().size(), std::size_t(1));
  }
};

QITONG_WINDOW_TEST_MAIN(DesktopNoticesTest)

#include "desktop_notices_test.moc"
