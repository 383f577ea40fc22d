// The disk list of the main window loading a folder of many files from the emulator: when the
// first rows show, how long the window's event loop is ever kept from running while the rows
// arrive (scrolling, a sort in the details view), what a row costs in memory, and how soon going
// to another folder stops the listing.
//
//   bench_gui_listing [--files=N] [--delay-ms=N] [--screenshot=PATH]
//
// --delay-ms makes the emulator answer every request that late (a round trip); the first rows
// are then also given in round trips. --screenshot saves the window while the rows arrive. Runs
// offscreen unless QT_QPA_PLATFORM says otherwise (xcb under Xvfb for a screenshot as shown).
// Prints one "name: value" line per figure.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "api/listing_workers.h"
#include "tests/ui/window_test_support.h"
#include "ui/disk_browser.h"

namespace {

using qitong::testutil::WindowTestWorld;

// The process's resident memory now, in KiB (VmRSS).
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The account: one small folder beside the files of the root.
std::string Fixture(int files) {
  std::string list = "[";
  for (int i = 0; i < files; ++i) {
    if (i > 0) list += ",";
    char name[64];
    std::snprintf(name, sizeof name, "资料%06d.zip", i + 1);
    list += R"({"id":")" + std::to_string(90000000001LL + i) + R"(","name":")" + name +
            R"(","size":)" + std::to_string(100000 + i * 977) + "}";
  }
  list += "]";
  const std::string folders =
      R"([{"id":"8000001","name":"另一个文件夹","files":[{"id":"7000001","name":"a.txt","size":1}]}])";
  return R"({"accounts":[{"account":"demo","password":"demo1234","uid":"10001",)"
         R"("user_code":"demo","folders":)" +
         folders + R"(,"files":)" + list + "}]}";
}

bool TakeValue(const std::string& arg, const char* name, std::string& out) {
  const std::string prefix = std::string(name) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  out = arg.substr(prefix.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 100000;
  int delayMs = 0;
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (TakeValue(arg, "--files", value)) {
      files = std::atoi(value.c_str());
    } else if (TakeValue(arg, "--delay-ms", value)) {
      delayMs = std::atoi(value.c_str());
    } else if (!TakeValue(arg, "--screenshot", screenshot)) {
      std::fprintf(stderr, "usage: bench_gui_listing [--files=N] [--delay-ms=N] [--screenshot=PATH]\n");
      return 2;
    }
  }
  qitong::testutil::PrepareWindowTestProcess();
  QApplication app(argc, argv);
  WindowTestWorld world(delayMs, Fixture(files));
  if (!world.Started()) {
    std::fprintf(stderr, "bench_gui_listing: %s\n", world.LastError().c_str());
    return 1;
  }
  world.LogIn();
  const int rows = files + 1;

  const long before = ResidentKib();
  QElapsedTimer clock;
  clock.start();
  auto* window = new qitong::ui::MainWindow(world.Client());
  window->resize(1100, 720);
  window->show();
  qitong::ui::DiskBrowser& disk = window->Disk();

  // The event loop's longest pause while the rows arrive: a timer asks to run every 2 ms.
  qint64 lastTick = clock.elapsed();
  qint64 longestPause = 0;
  int pauseAtRows = 0;  // the rows shown when it ended
  qint64 firstRowsMs = -1;
  qint64 sortMs = -1;
  qint64 scrollMs = -1;
  bool shot = screenshot.empty();
  QTimer ticker;
  ticker.setInterval(2);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    const int shown = disk.RowCount();
    if (now - lastTick > longestPause) {
      longestPause = now - lastTick;
      pauseAtRows = shown;
    }
    lastTick = now;
    if (firstRowsMs < 0 && shown > 0) firstRowsMs = now;
    if (!disk.Listing()) return;
    if (scrollMs < 0 && shown >= rows / 4) {
      // Scrolling the icon view to its end while rows still come.
      QElapsedTimer step;
      step.start();
      QScrollBar* bar = disk.ShownView().verticalScrollBar();
      bar->setValue(bar->maximum());
      QCoreApplication::processEvents();
      scrollMs = step.elapsed();
    }
    if (!shot && shown >= rows / 3) {
      shot = window->grab().save(QString::fromStdString(screenshot));
      std::printf("screenshot: %s at %d rows\n", screenshot.c_str(), shown);
    }
    if (sortMs < 0 && shown >= rows / 2) {
      // The details view, sorted by name the other way, while rows still come.
      QElapsedTimer step;
      step.start();
      disk.ShowDetails(true);
      if (auto* details = qobject_cast<QTreeView*>(&disk.ShownView())) {
        details->sortByColumn(0, Qt::DescendingOrder);
      }
      QCoreApplication::processEvents();
      sortMs = step.elapsed();
    }
  });
  ticker.start();
  while (!(disk.RowCount() >= rows && !disk.Listing()) && clock.elapsed() < 600000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  const qint64 wholeMs = clock.elapsed();
  ticker.stop();
  QCoreApplication::processEvents();
  const long after = ResidentKib();

  std::printf("rows: %d of %d\n", disk.RowCount(), rows);
  std::printf("first rows: %lld ms", static_cast<long long>(firstRowsMs));
  if (delayMs > 0) std::printf(" (%.1f round trips)", static_cast<double>(firstRowsMs) / delayMs);
  std::printf("\nwhole listing on screen: %lld ms\n", static_cast<long long>(wholeMs));
  std::printf("longest pause of the event loop while loading: %lld ms (ended at %d rows)\n",
              static_cast<long long>(longestPause), pauseAtRows);
  std::printf("scroll to the end while loading: %lld ms\n", static_cast<long long>(scrollMs));
  std::printf("details view sorted by name while loading: %lld ms\n",
              static_cast<long long>(sortMs));
  std::printf("memory: %.1f MB for %d rows, %.0f bytes a row\n", (after - before) / 1024.0, rows,
              (after - before) * 1024.0 / rows);

  // Going to another folder while the root loads stops that listing: no file page of the root
  // is asked after the other folder is shown.
  disk.ShowDetails(false);
  disk.Refresh();
  while (disk.RowCount() < rows / 10 && clock.elapsed() < 600000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  disk.ShownView().setCurrentIndex(disk.ShownView().model()->index(0, 0));
  QElapsedTimer moving;
  moving.start();
  bool otherShown = false;
  QObject::connect(&disk, &qitong::ui::DiskBrowser::FolderShown,
                   [&](const QString& id) { otherShown = otherShown || id == "8000001"; });
  disk.EnterSelectedFolder();
  while (!otherShown && moving.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  const qint64 movedMs = moving.elapsed();
  auto rootPages = [&] {
    int pages = 0;
    for (const auto& request :
         world.Emulator().RequestsTo("/doupload.php", qitong::devserver::Host::kAccount)) {
      pages += request.body.rfind("task=5&folder_id=-1&", 0) == 0;
    }
    return pages;
  };
  const int pagesAtShown = rootPages();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300 + 4 * delayMs) QCoreApplication::processEvents();
  std::printf("another folder shown %lld ms after it was opened during a listing (%d rows)\n",
              static_cast<long long>(movedMs), disk.RowCount());
  std::printf("root pages asked after it was shown: %d\n", rootPages() - pagesAtShown);
  return 0;
}
