// Names that code page 936 cannot hold (emoji, Hangul, Thai, Latin letters with diacritics...)
// in the windows: the disk list shows them, downloads and uploads keep them, and the transfer
// lists show them.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTableView>

#include <filesystem>
#include <string>

#include "disk_windows_test_support.h"
#include "platform/file_system.h"
#include "transfer/saved_lists.h"
#include "ui/menu_dispatcher.h"
#include "ui/tab_control.h"
#include "ui/upload_window.h"
#include "ui/text_codec.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;

namespace {

// Names of every script (UTF-8), most of which code page 936 cannot hold.
const char* const kNames[] = {"😀", "👨‍👩‍👧 家", "🇨🇳🇰🇷", "한국어", "ひらがな・カタカナ", "عربي",
                              "עברית", "Ångström", "façade", "naïve", "Straße",
                              "e\xCC\x81\xCC\xA3 a\xCC\x8A", "Кириллица", "ภาษาไทย", "𠀀",
                              "中文资料"};

// The names the demo disk's folder 音乐 holds beside its Chinese ones.
const char* const kDemoNames[] = {"한국어 노래.mp3", "😀 笑声.ogg", "Ångström – façade.wav"};

// Makes the row titled `utf8Title` current and enters it. False means that no row has that title
// or that the disk did not report the end of the operation within ten seconds.
bool EnterFolder(MainWindow& main, const char* utf8Title) {
  const int row = RowNamed(main.Disk(), utf8Title);
  if (row < 0) return false;
  main.超级列表框_网盘目录->setCurrentRow(row);
  // The spy is attached before the call, and its count is read before waiting: wait() sees only
  // signals that come after it starts, so one emitted inside EnterSelectedFolder would otherwise
  // cost the full ten seconds and a false result.
  QSignalSpy finished(&main.Disk(), &DiskBrowser::OperationFinished);
  main.Disk().EnterSelectedFolder();
  return finished.count() > 0 || finished.wait(10000);
}

// The texts of column `column` of a transfer list's view, from the top.
QStringList ViewColumn(QTableView& view, int column) {
  QStringList texts;
  for (int row = 0; row < view.model()->rowCount(); ++row) {
    texts << view.model()->index(row, column).data().toString();
  }
  return texts;
}

// Does nothing unless the environment variable names a folder. QVERIFY leaves only the function it
// stands in, so a failed save is recorded as a failure while the calling test runs on.
void SaveScreenshot(QWidget& window, const char* name) {
  if (const QByteArray dir = qgetenv("QITONG_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QVERIFY(window.grab().save(QString::fromLocal8Bit(dir) + "/" + name));
  }
}

}  // namespace

// Each test builds its own WindowTestWorld, so no list, file or setting passes from one to the
// next. Expected texts come straight from the UTF-8 arrays and are compared as Unicode, so a name
// that loses a character on its way through the program's byte strings fails.
class NamesWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void diskAndTransferListsShowEveryName() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    QVERIFY(EnterFolder(*window, "音乐"));
    DiskBrowser& disk = window->Disk();
    QListWidget* icons = window->超级列表框_网盘目录;
    std::vector<int> rows;
    for (const char* name : kDemoNames) {
      const int row = RowNamed(disk, name);
      QVERIFY2(row >= 0, name);
      QCOMPARE(icons->item(row)->text(), QString::fromUtf8(name));
      rows.push_back(row);
    }
    SaveScreenshot(*window, "names-disk.png");

    // Downloaded into a folder whose name needs four-byte forms too.
    const std::string saveDir = world.RunDir() + FromQString(QStringLiteral("下载 😀 한/"));
    world.Client().Switches().UseFixedDownloadDir = true;
    // The switch and the folder are both set before the menu entry is chosen, because the files
    // are looked for in this folder at the end.
    window->TransferEvents().SetFixedDownloadDir(saveDir);
    icons->clearSelection();
    for (int row : rows) icons->item(row)->setSelected(true);
    // The Current flag moves the current item and leaves the selection alone. Without it the call
    // could replace the three selected rows by one, and fewer files would be queued.
    icons->setCurrentRow(rows.front(), QItemSelectionModel::Current);
    disk.SetContextRow(rows.front());
    QSignalSpy queued(&disk, &DiskBrowser::DownloadQueued);
    window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件"));
    QVERIFY(queued.wait(10000));
    QTRY_COMPARE(window->DownloadsModel().rowCount(), 3);
    QStringList expected;
    for (const char* name : kDemoNames) expected << QString::fromUtf8(name);
    // Both sides are sorted, so the order of the rows does not matter here, while a missing,
    // doubled or altered name still fails.
    expected.sort();
    QStringList shown = ViewColumn(*window->超级列表框_下载列表, transfer::DownloadColumn::kFileName);
    shown.sort();
    QCOMPARE(shown, expected);

    QVERIFY(window->Downloader().StartDownloads());
    QTRY_COMPARE_WITH_TIMEOUT(window->CompletedModel().rowCount(), 3, 30000);
    shown = ViewColumn(*window->超级列表框_下载完成, transfer::DownloadColumn::kFileName);
    shown.sort();
    QCOMPARE(shown, expected);
    for (const char* name : kDemoNames) {
      // The name is appended as its UTF-8 bytes, so the file must lie on the disk under exactly
      // that name.
      const std::filesystem::path file = platform::ToNativePath(saveDir) + name;
      QVERIFY2(std::filesystem::exists(file), name);
    }
    SaveScreenshot(*window, "names-completed.png");
  }

  // Files of every name go up from the upload window under their names, and its list shows them.
  void theUploadListShowsAndSendsEveryName() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    OpenLoadedWindow(world);
    const QString dir = ToQString(world.RunDir()) + QStringLiteral("上传 😀 한/");
    QVERIFY(QDir().mkpath(dir));
    QStringList paths;
    for (const char* name : kNames) {
      const QString path = dir + QString::fromUtf8(name) + QStringLiteral(".txt");
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Each file holds its own name as content, which lets the last loop notice contents stored
      // under the wrong name.
      file.write(name);
      paths << path;
    }
    UploadWindow* window = UploadWindow::Open(world.Client());
    // The paths go in as one text with CR LF between them, and the result must count all 16 names;
    // a path that is refused or cut in two changes the number.
    QCOMPARE(window->AddFiles(FromQString(paths.join(QStringLiteral("\r\n")))),
             static_cast<int>(std::size(kNames)));
    QStringList expected;
    for (const char* name : kNames) expected << QString::fromUtf8(name) + QStringLiteral(".txt");
    // Nothing is sorted here: the rows must stand in the order in which the paths were given.
    QTRY_COMPARE(ViewColumn(*window->超级列表框_上传列表, UploadColumns::kFileName), expected);
    window->resize(760, 520);
    SaveScreenshot(*window, "names-upload.png");

    QSignalSpy finished(window, &UploadWindow::UploadFinished);
    window->StartUpload();
    QVERIFY(finished.wait(30000));
    for (const char* name : kNames) {
      const auto stored = world.Emulator().FindFileByName(std::string(name) + ".txt");
      // A failed check returns from the test, so `stored` is dereferenced below only when it holds
      // a file.
      QVERIFY2(stored.has_value(), name);
      QCOMPARE(world.Emulator().FileContent(stored->id), std::string(name));
    }
  }

  // Rows of every name in the download list, shown as they are.
  void theDownloadListShowsEveryName() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    QStringList expected;
    for (const char* name : kNames) {
      // The name is converted from UTF-8 to the program's encoding on the way in, both for the
      // file and for its folder, and must come back unchanged in the view. The test starts no
      // download.
      window->Downloads().AppendNumbered(transfer::WaitingDownload(
          core::Utf8ToGbk(std::string(name) + ".zip"), "1 M", "https://s.example/i1", "",
          world.RunDir() + core::Utf8ToGbk(name) + "/", ""));
      expected << QString::fromUtf8(name) + QStringLiteral(".zip");
    }
    QTRY_COMPARE(ViewColumn(*window->超级列表框_下载列表, transfer::DownloadColumn::kFileName),
                 expected);
    // The tab and the size matter only for the screenshot; the comparison above reads the model,
    // whichever tab is in front.
    window->选择夹_网盘->SetCurrentIndex(1);
    window->resize(900, 560);
    SaveScreenshot(*window, "names-downloads.png");
  }
};

QITONG_WINDOW_TEST_MAIN(NamesWindowsTest)
#include "names_windows_test.moc"
