// StartUp and the process entry of qitong-disk.
#include "ui/start_up.h"

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "api/client.h"
#include "api/login_settings.h"
#include "core/places.h"
#include "core/run_dir.h"
#include "platform/file_system.h"
#include "platform/process_secrets.h"
#include "ui/background_work.h"
#include "ui/icons.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"
#include "ui/qt_texts.h"
#include "ui/single_instance.h"
#include "ui/sound_player.h"
#include "ui/startup_probe.h"
#include "ui/upload_window.h"
#include "ui/window_behaviour.h"

namespace qitong::ui {

namespace {

// How long the ending program waits for requests still under way.
constexpr int kLastRequestWaitMs = 2000;

int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  // The pipe does not block: with a byte already waiting, more would tell nothing new.
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

// SIGTERM and SIGINT (the session ending, a terminal's Ctrl+C) end the program as "退出云盘"
// does, so the lists and settings are saved rather than lost. The handler only writes to a pipe;
// the windows are closed on the GUI thread.
void EndGracefullyOnSignals(QApplication& application) {
  // Not inherited by programs the client starts (the browser, the file manager).
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
    if (MainWindow* window = MainWindow::Instance()) window->Destroy();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* login = qobject_cast<LoginWindow*>(top)) login->close();
    }
    // An open upload window goes too, without its question: the upload in flight is abandoned.
    if (UploadWindow* upload = UploadWindow::Instance()) upload->deleteLater();
    if (ProgramWindowCount() == 0) QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

StartOutcome StartUp(api::Client& client, const std::string& runDir) {
  if (!EnsureSingleInstance(kInstanceMarker)) return StartOutcome::kSecondInstance;

  if (runDir.empty()) {
    core::UseProgramPlaces(platform::ExecutableDirectory());
  } else {
    core::SetRunDir(runDir);
  }

  const std::string cookie = api::SavedSessionCookie();
  bool resumed = false;
  if (!cookie.empty()) {
    client.SetCookie(cookie);
    resumed = client.CheckSession().Ok();  // on success the client keeps the session's user
  }
  if (!resumed) {
    api::ForgetSavedSession();
    WatchFirstPaintForProbe(OpenLoginWindow(client), "login");
    return StartOutcome::kLoginWindow;
  }
  WatchFirstPaintForProbe(OpenMainWindow(client), "main");
  return StartOutcome::kMainWindow;
}

int RunProgram(int argc, char** argv) {
  // The session cookie, and the password of the login window, live as long as the program: no
  // core file may keep them.
  platform::KeepSecretsOutOfDumps();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qitong-disk"));
  QApplication::setApplicationDisplayName(QStringLiteral("栖桐云盘"));
  // The program ends when its last window is destroyed, not when the last one is hidden or
  // closed to the tray (program_windows.h).
  QApplication::setQuitOnLastWindowClosed(false);
  // One font for every window, so that the Chinese texts render alike on every desktop.
  QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
  // The desktop entry's name: on Wayland it is the window's application id, by which the desktop
  // finds the entry's name and icon; under X11 the window class stays "qitong-disk"
  // (StartupWMClass of the entry).
  QGuiApplication::setDesktopFileName(QStringLiteral("cn.qitong.disk"));
  QApplication::setWindowIcon(AppIcon());
  // Remembered geometry, read-only look and field names for every window (window_behaviour.h).
  InstallWindowBehaviour();
  // The program speaks Chinese, and so do Qt's own dialogs (the directory chooser, the buttons
  // of message boxes) where the translation is installed.
  InstallQtChineseTexts(&application);
  // The client outlives every window and every piece of background work (waited for below).
  api::Client client;
  if (StartUp(client) == StartOutcome::kSecondInstance) return 0;
  EndGracefullyOnSignals(application);
  const int code = QApplication::exec();

  // Everything worth keeping was saved when the windows were destroyed. A request still under
  // way (a listing of a slow service the user no longer waits for) must not keep the process
  // alive: after a short wait the process ends without waiting for it.
  if (!FinishBackgroundWork(kLastRequestWaitMs)) {
    std::fflush(nullptr);
    ::_exit(code);
  }
  WaitForSounds(std::chrono::milliseconds(500));
  ReleaseSingleInstance();
  return code;
}

}  // namespace qitong::ui
