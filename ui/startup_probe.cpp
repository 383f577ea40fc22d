// The start-up measuring hook: first paint of a window (and, for the main window, its saved
// lists in) to a small report file.
#include "ui/startup_probe.h"

#include "ui/main_window.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qitong::ui {

namespace {

// Milliseconds since this process started: its start time in /proc/self/stat (clock ticks since
// boot) against the boot-time clock. -1 when unreadable.
long long MillisecondsSinceStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22; the fields after the command name (which may hold spaces) start past its ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int index = 3; index <= 22 && (fields >> field); ++index) {
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  if (field.empty() || ticks <= 0) return -1;
  const double started = std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double seconds = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
  return static_cast<long long>((seconds - started) * 1000.0);
}

// The value of a "Name:  123 kB" line of /proc/self/status; -1 when absent.
long long StatusKilobytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
  }
  return -1;
}

class FirstPaintProbe : public QObject {
 public:
  FirstPaintProbe(QWidget* window, std::string name, std::string file)
      : QObject(window), name_(std::move(name)), file_(std::move(file)) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      // The paint is done once the event loop is back.
      QTimer::singleShot(0, this, [this] {
        paintMs_ = MillisecondsSinceStart();
        // The main window's lists come in after its first paint: memory and the exit are
        // measured with them in.
        auto* main = qobject_cast<MainWindow*>(parent());
        if (main == nullptr || main->ListsLoaded()) {
          Report();
        } else {
          connect(main, &MainWindow::FirstActivationDone, this, [this] { Report(); },
                  Qt::QueuedConnection);
        }
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Report() {
    if (reported_) return;
    reported_ = true;
    if (std::FILE* out = std::fopen(file_.c_str(), "w")) {
      std::fprintf(out, "window=%s\nms=%lld\nready_ms=%lld\nrss_kb=%lld\nhwm_kb=%lld\n",
                   name_.c_str(), paintMs_, MillisecondsSinceStart(), StatusKilobytes("VmRSS"),
                   StatusKilobytes("VmHWM"));
      // When the termination below begins (CLOCK_REALTIME), for the time the exit takes.
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      std::fprintf(out, "term_ns=%lld\n",
                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fclose(out);
    }
    // The program's own termination path: windows destroyed, lists and settings saved.
    std::raise(SIGTERM);
  }

  std::string name_;
  std::string file_;
  long long paintMs_ = 0;
  bool painted_ = false;
  bool reported_ = false;
};

}  // namespace

void WatchFirstPaintForProbe(QWidget* window, const char* name) {
  const char* file = std::getenv("QITONG_STARTUP_PROBE");
  if (window == nullptr || file == nullptr || *file == '\0') return;
  new FirstPaintProbe(window, name, file);
}

}  // namespace qitong::ui
