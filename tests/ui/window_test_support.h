// Shared set-up of the window tests: the emulator world with the demo account (see
// tests/support/emulator_world.h), the scripted dialog service, and the test program's main.
#pragma once

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPointer>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

#include "api/client.h"
#include "core/config.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "tests/integration/item_cells.h"
#include "platform/profile_file.h"
#include "tests/support/emulator_world.h"
#include "ui/background_work.h"
#include "ui/desktop_notices.h"
#include "ui/dialog_service.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"
#include "ui/system_tray.h"
#include "ui/window_behaviour.h"
#include "ui/window_services.h"

namespace qitong::testutil {

using core::literals::operator""_gbk;

// Prepares the process for window tests before the application object exists: the offscreen
// platform unless another one was asked for, and a private runtime directory (where the
// single-instance marker lives), removed at exit.
inline void PrepareWindowTestProcess() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QTemporaryDir runtimeDir;
  QFile::setPermissions(runtimeDir.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
}

// One test case's world: the emulator world of tests/support/emulator_world.h serving the
// built-in demo fixture (account "demo", password "demo1234"), the client the windows of the
// case work with, and the scripted dialog service installed. Browser openings are recorded.
class WindowTestWorld : private EmulatorWorld {
 public:
  // `fixtureJson` empty: the built-in demo fixture.
  explicit WindowTestWorld(int delayMs = 0, std::string fixtureJson = {})
      : dialogs_(&scriptedDialogs_) {
    devserver::Options options;
    options.delayMs = delayMs;
    options.fixtureJson = std::move(fixtureJson);
    started_ = StartEmulator(options);
    ui::SetBrowserOpenerForTesting([this](const QString& url) { opened_.push_back(url); });
    ui::SetDesktopNoticeSinkForTesting(
        [this](const ui::DesktopNotice& notice) { notices_.push_back(notice); });
  }

  ~WindowTestWorld() {
    // Windows left by the case go first, then their background work ends.
    if (ui::MainWindow* window = ui::MainWindow::Instance()) delete window;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->parent()) delete window;
    }
    ui::FinishBackgroundWork();
    ui::SetBrowserOpenerForTesting({});
    ui::SetDesktopNoticeSinkForTesting({});
    ui::SystemTray::SetAvailableForTesting(std::nullopt);
    StopEmulator();
  }

  bool Started() const { return started_; }
  devserver::Emulator& Emulator() { return emulator_; }
  ui::ScriptedDialogService& Dialogs() { return scriptedDialogs_; }
  const QStringList& OpenedAddresses() const { return opened_; }
  // The desktop notifications of the case (recorded, never shown).
  const std::vector<ui::DesktopNotice>& Notices() const { return notices_; }
  api::Client& Client() { return client_; }
  std::string RunDir() const { return core::RunDir(); }
  using EmulatorWorld::ConfigPath;
  using EmulatorWorld::LastError;
  using EmulatorWorld::SetService;
  using EmulatorWorld::StartScriptedHost;

  // A value of the configuration file (UTF-8 section and key; the value as code page 936).
  std::string Config(const char* section, const char* key, const char* def = "<missing>") const {
    return core::ReadConfigValue(core::Utf8ToGbk(section), core::Utf8ToGbk(key), def);
  }
  void SetConfig(const char* section, const char* key, const std::string& valueGbk) {
    core::WriteConfigValue(core::Utf8ToGbk(section), core::Utf8ToGbk(key), valueGbk);
  }

  // A live session of "demo" in the client, as after a login.
  void LogIn() {
    LogInDemo(client_);
    client_.SetUser("demo");
  }

 private:
  api::Client client_;  // outlives the windows, which the destructor deletes first
  ui::ScriptedDialogService scriptedDialogs_;
  ui::ScopedDialogService dialogs_;
  QStringList opened_;
  std::vector<ui::DesktopNotice> notices_;
  bool started_ = false;
};

// The application object of a window test program, with the program's font and the common
// window behaviour, as the program sets them up (start_up.cpp).
#define QITONG_WINDOW_TEST_MAIN(TestClass)                                  \
  int main(int argc, char** argv) {                                         \
    qitong::testutil::PrepareWindowTestProcess();                           \
    QApplication app(argc, argv);                                           \
    QApplication::setQuitOnLastWindowClosed(false);                         \
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9)); \
    qitong::ui::InstallWindowBehaviour();                                   \
    TestClass test;                                                         \
    return QTest::qExec(&test, argc, argv);                                 \
  }

}  // namespace qitong::testutil
