// Program windows: opening the login and main windows, and the end of the event loop.
#include "ui/program_windows.h"

#include <QCoreApplication>
#include <QWidget>

#include "ui/login_window.h"
#include "ui/main_window.h"

namespace qitong::ui {

namespace {

int openWindows = 0;

}  // namespace

void TrackProgramWindow(QWidget* window) {
  ++openWindows;
  QObject::connect(window, &QObject::destroyed, [] {
    if (--openWindows == 0) {
      // Queued: the window that is going may be deleted from inside a handler.
      QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                Qt::QueuedConnection);
    }
  });
}

int ProgramWindowCount() { return openWindows; }

LoginWindow* OpenLoginWindow(api::Client& client) {
  auto* window = new LoginWindow(client);
  TrackProgramWindow(window);
  window->show();
  return window;
}

MainWindow* OpenMainWindow(api::Client& client) {
  auto* window = new MainWindow(client);
  TrackProgramWindow(window);
  window->show();
  return window;
}

}  // namespace qitong::ui
