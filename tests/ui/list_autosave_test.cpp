// Tests of saving the download lists while the main window is open: rows queued, finished and
// removed reach the configuration file without closing the window; progress alone writes nothing.
#include <QtTest>

#include <QListWidget>

#include <sys/stat.h>

#include <thread>

#include "disk_windows_test_support.h"
#include "transfer/item_list.h"
#include "transfer/saved_lists.h"
#include "ui/list_autosave.h"
#include "ui/menu_dispatcher.h"
#include "ui/text_codec.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;
using core::literals::operator""_gbk;

namespace {

// The file names of the rows saved under a list's key, read afresh from the file on disk.
QStringList SavedNames(const std::string& listName) {
  transfer::DownloadList fresh(listName);
  transfer::LoadList(fresh);
  QStringList names;
  for (const transfer::DownloadItem& item : fresh.Items()) names << ToQString(item.FileName);
  return names;
}

// The saved progress cell of the first row of a list ("<none>" when the list is empty).
QString SavedProgress(const std::string& listName) {
  transfer::DownloadList fresh(listName);
  transfer::LoadList(fresh);
  if (fresh.Empty()) return QStringLiteral("<none>");
  return ToQString(testutil::CellOf(fresh, 0, transfer::DownloadColumn::kProgress));
}

transfer::DownloadItem Row(const std::string& name) {
  return transfer::DownloadItemOfCells({"", name, "1 KB", "等待下载"_gbk, "https://share.invalid/x", "", "/tmp/", ""});
}

// What identifies one version of the file: a save renames a new file into place.
struct FileStamp {
  ino_t inode = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino,
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace

class ListAutoSaveTest : public QObject {
  Q_OBJECT

 private slots:
  // The road of one download, checked on disk at each step with the window open throughout.
  void queuedFinishedAndRemovedRowsAreOnDiskWhileTheWindowIsOpen() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    QVERIFY(window->ListSaver().Watching());
    const std::string downloadKey = transfer::DownloadListName();
    const std::string completedKey = transfer::CompletedListName();

    // Queued from the disk menu.
    world.Client().Switches().UseFixedDownloadDir = true;
    window->TransferEvents().SetFixedDownloadDir(world.RunDir() + "下载/"_gbk);
    const int file = RowNamed(window->Disk(), "欢迎使用.txt");
    QVERIFY(file >= 0);
    window->超级列表框_网盘目录->item(file)->setSelected(true);
    window->超级列表框_网盘目录->setCurrentRow(file, QItemSelectionModel::Current);
    window->Disk().SetContextRow(file);
    QSignalSpy queued(&window->Disk(), &DiskBrowser::DownloadQueued);
    window->Menus().Choose(kDiskMenu, QStringLiteral("下载文件"));
    QVERIFY(queued.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(SavedNames(downloadKey), QStringList{QStringLiteral("欢迎使用.txt")},
                              10000);
    QCOMPARE(SavedNames(completedKey), QStringList());

    // Finished by the worker: the row moves to the completed list, on disk too.
    window->Menus().Choose(kDownloadingMenu, QStringLiteral("开始任务"));
    QTRY_COMPARE_WITH_TIMEOUT(window->Completed().Count(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(SavedNames(completedKey), QStringList{QStringLiteral("欢迎使用.txt")},
                              10000);
    QTRY_COMPARE_WITH_TIMEOUT(SavedNames(downloadKey), QStringList(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!window->ListSaver().SavePending(), 10000);
    QCOMPARE(SavedNames(downloadKey), QStringList());
    QCOMPARE(SavedNames(completedKey), QStringList{QStringLiteral("欢迎使用.txt")});

    // Removed: an emptied list is saved empty.
    window->Completed().Clear();
    QTRY_COMPARE_WITH_TIMEOUT(SavedNames(completedKey), QStringList(), 10000);
    QVERIFY(window->isVisible());
    QCOMPARE(world.Dialogs().UnansweredCount(), 0);
  }

  // The worker changes the progress cell of its row many times a second; none of that may start
  // a rewrite of the configuration file. The last progress of the row goes with the next save
  // that rows moving start.
  void progressTicksAloneWriteNothing() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    ListAutoSave& saver = window->ListSaver();
    const std::string downloadKey = transfer::DownloadListName();
    transfer::DownloadList& downloads = window->Downloads();
    downloads.AppendNumbered(Row("a.zip"));
    downloads.AppendNumbered(Row("b.zip"));
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(SavedNames(downloadKey).size()), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!saver.SavePending(), 10000);
    const int saves = saver.SaveCount();
    const FileStamp before = StampOf(world.ConfigPath());
    QVERIFY(before.inode != 0);

    // 500 ticks from a worker thread, as the download worker makes them.
    const std::uint64_t id = downloads.At(0)->Id;
    std::thread worker([&downloads, id] {
      for (int percent = 0; percent < 500; ++percent) {
        downloads.Update(id, [percent](transfer::DownloadItem& item) {
          item.State = transfer::ItemState::kRunning;
          item.TotalBytes = 100;
          item.ReceivedBytes = percent / 5;
        });
      }
    });
    worker.join();
    // Every notice the ticks could have posted is handled here: a save they had asked for would
    // now be waiting.
    QCoreApplication::processEvents();
    QVERIFY(!saver.SavePending());
    QCOMPARE(saver.SaveCount(), saves);
    QVERIFY(StampOf(world.ConfigPath()) == before);
    QCOMPARE(SavedProgress(downloadKey), QStringLiteral("等待下载"));

    // A row finishing (here: removed) saves, with the other row's last progress in it.
    downloads.RemoveById(downloads.At(1)->Id);
    QCoreApplication::processEvents();
    QVERIFY(saver.SavePending());
    QSignalSpy saved(&saver, &ListAutoSave::Saved);
    QVERIFY(saved.wait(10000));
    QCOMPARE(saved.at(0).at(0).toBool(), true);
    QCOMPARE(SavedNames(downloadKey), QStringList{QStringLiteral("a.zip")});
    QCOMPARE(SavedProgress(downloadKey), QStringLiteral("99%"));
  }

  // Many rows queued at once (a folder of files) are written in a few saves, not one per row, and
  // the last save holds them all.
  void aBurstOfRowsIsSavedInFewWrites() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* window = OpenLoadedWindow(world);
    ListAutoSave& saver = window->ListSaver();
    const int saves = saver.SaveCount();
    transfer::DownloadList& downloads = window->Downloads();
    std::thread queueing([&downloads] {
      for (int i = 0; i < 300; ++i) downloads.AppendNumbered(Row(std::to_string(i) + ".zip"));
    });
    queueing.join();
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(SavedNames(transfer::DownloadListName()).size()),
                              300, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!saver.SavePending(), 10000);
    QVERIFY2(saver.SaveCount() - saves <= 3, qPrintable(QString::number(saver.SaveCount())));
  }

  // Saving starts only after the saved lists were loaded (loading them writes nothing back), and
  // destroying the window still saves whatever changed last.
  void loadingWritesNothingAndDestroyingSavesTheLastChange() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    {
      transfer::DownloadList saved(transfer::DownloadListName());
      saved.AppendNumbered(Row("old.zip"));
      QVERIFY(transfer::SaveList(saved));
    }
    const FileStamp before = StampOf(world.ConfigPath());
    MainWindow* window = OpenLoadedWindow(world);
    QCOMPARE(window->Downloads().Count(), 1);
    QCoreApplication::processEvents();
    QVERIFY(!window->ListSaver().SavePending());
    QCOMPARE(window->ListSaver().SaveCount(), 0);
    QVERIFY(StampOf(world.ConfigPath()) == before);

    window->Downloads().AppendNumbered(Row("new.zip"));
    QPointer<MainWindow> alive(window);
    window->Destroy();
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(SavedNames(transfer::DownloadListName()),
             (QStringList{QStringLiteral("old.zip"), QStringLiteral("new.zip")}));
  }
};

QITONG_WINDOW_TEST_MAIN(ListAutoSaveTest)
#include "list_autosave_test.moc"
