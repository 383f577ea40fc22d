// Tests of the start-up: no, a bad and a valid saved cookie, and a second instance of the
// program raising the first one's window.
#include <QtTest>

#include <QLineEdit>
#include <QProcess>

#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "ui/login_window.h"
#include "ui/program_windows.h"
#include "ui/single_instance.h"
#include "ui/start_up.h"
#include "ui/window_behaviour.h"
#include "window_test_support.h"

using namespace qitong;
using namespace qitong::ui;
using qitong::testutil::WindowTestWorld;
using core::literals::operator""_gbk;

namespace {

LoginWindow* FindLoginWindow() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<LoginWindow*>(top)) return window;
  }
  return nullptr;
}

std::size_t DiskPageChecks(devserver::Emulator& emulator) {
  return emulator.RequestsTo("/mydisk.php", devserver::Host::kAccount).size();
}

// Runs this test program as the real program (RunProgram) in a process of its own, with the
// same private runtime directory, and returns its exit code.
int RunSecondInstance() {
  QProcess second;
  second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run-program")});
  if (!second.waitForFinished(20000)) {
    second.kill();
    return -1;
  }
  return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
}

}  // namespace

class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { ReleaseSingleInstance(); }

  void withoutASavedCookieTheLoginWindowOpens() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    QCOMPARE(StartUp(world.Client(), world.RunDir()), StartOutcome::kLoginWindow);
    QVERIFY(FindLoginWindow() != nullptr && FindLoginWindow()->isVisible());
    QCOMPARE(MainWindow::Instance(), nullptr);
    QCOMPARE(DiskPageChecks(world.Emulator()), std::size_t(0));
    // "ck" stays in the file, empty.
    QCOMPARE(world.Config("配置", "ck"), std::string());
  }

  void aCookieWithAnEditedTagIsNotEvenChecked() {
    WindowTestWorld world;
    std::string stored = core::ScrambleText(world.Emulator().SessionCookieFor("demo"));
    stored.back() = stored.back() == '0' ? '1' : '0';
    world.SetConfig("配置", "ck", stored);
    QCOMPARE(StartUp(world.Client(), world.RunDir()), StartOutcome::kLoginWindow);
    QCOMPARE(DiskPageChecks(world.Emulator()), std::size_t(0));
    QCOMPARE(world.Config("配置", "ck"), std::string());
  }

  void aRejectedCookieEmptiesTheSavedOneAndKeepsTheLogin() {
    WindowTestWorld world;
    world.SetConfig("配置", "ck", core::ScrambleText("PHPSESSID=expired; ylogin=1"));
    world.SetConfig("配置", "账号", "demo");
    world.SetConfig("配置", "记住密码", "真"_gbk);
    world.SetConfig("配置", "密码", core::ScrambleText("demo1234"));
    QCOMPARE(StartUp(world.Client(), world.RunDir()), StartOutcome::kLoginWindow);
    QCOMPARE(DiskPageChecks(world.Emulator()), std::size_t(1));
    QCOMPARE(world.Config("配置", "ck"), std::string());
    QCOMPARE(world.Config("配置", "账号"), std::string("demo"));
    LoginWindow* login = FindLoginWindow();
    QVERIFY(login != nullptr);
    QCOMPARE(login->编辑框_账号->text(), QStringLiteral("demo"));
    QCOMPARE(login->编辑框_密码->text(), QStringLiteral("demo1234"));
  }

  void aValidCookieOpensTheMainWindowDirectly() {
    WindowTestWorld world;
    const std::string cookie = world.Emulator().SessionCookieFor("demo");
    world.SetConfig("配置", "ck", core::ScrambleText(cookie));
    QCOMPARE(StartUp(world.Client(), world.RunDir()), StartOutcome::kMainWindow);
    QCOMPARE(FindLoginWindow(), nullptr);
    MainWindow* window = MainWindow::Instance();
    QVERIFY(window != nullptr && window->isVisible());
    // The user text is what follows "account.php?action=logout&" in the disk page.
    QCOMPARE(world.Client().User(), std::string("demo"));
    QCOMPARE(window->编辑框_账号->text(), QStringLiteral("用户：demo"));
    QVERIFY(world.Client().Cookie().find(cookie.substr(0, cookie.find(';'))) != std::string::npos);
    QCOMPARE(core::UnscrambleText(world.Config("配置", "ck")), cookie);
    QCOMPARE(core::RunDir(), world.RunDir());
  }

  void aSecondInstanceRaisesTheFirstWindowAndEnds() {
    WindowTestWorld world;
    QCOMPARE(StartUp(world.Client(), world.RunDir()), StartOutcome::kLoginWindow);
    LoginWindow* login = FindLoginWindow();
    QVERIFY(login != nullptr);
    login->showMinimized();
    QTRY_VERIFY(login->isMinimized());
    const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());

    const int handled = RaiseRequestsHandled();
    QCOMPARE(RunSecondInstance(), 0);
    QTRY_COMPARE(RaiseRequestsHandled(), handled + 1);
    QVERIFY(!login->isMinimized());
    QVERIFY(login->isVisible());
    QVERIFY(!login->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
  }

  // Under Wayland only a program the desktop started may take the focus: the second instance
  // hands its activation token to the first one, whose window then asks with it.
  void aSecondInstanceHandsItsActivationTokenToTheFirst() {
    WindowTestWorld world;
    QCOMPARE(StartUp(world.Client(), world.RunDir()), StartOutcome::kLoginWindow);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qputenv("QITONG_TEST_SECOND_TOKEN", "kwin-4242_TIME0");
    const int handled = RaiseRequestsHandled();
    QCOMPARE(RunSecondInstance(), 0);
    QTRY_COMPARE(RaiseRequestsHandled(), handled + 1);
    qunsetenv("QITONG_TEST_SECOND_TOKEN");
    // The offscreen platform leaves the token where the Wayland plugin would take it.
    QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("kwin-4242_TIME0"));
    qunsetenv("XDG_ACTIVATION_TOKEN");
  }

  // A second start while the program sits in the tray is the user asking for its window: the
  // hidden main window shows, and no second one is made.
  void aSecondInstanceShowsTheMainWindowHiddenInTheTray() {
    WindowTestWorld world;
    world.SetConfig("配置", "ck", core::ScrambleText(world.Emulator().SessionCookieFor("demo")));
    QCOMPARE(StartUp(world.Client(), world.RunDir()), StartOutcome::kMainWindow);
    MainWindow* window = MainWindow::Instance();
    window->hide();
    const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    const int handled = RaiseRequestsHandled();
    QCOMPARE(RunSecondInstance(), 0);
    QTRY_COMPARE(RaiseRequestsHandled(), handled + 1);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    QCOMPARE(MainWindow::Instance(), window);
    QCOMPARE(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
  }
};

int main(int argc, char** argv) {
  // The second instance: the real program, in the runtime directory of the test process.
  if (argc > 1 && std::strcmp(argv[1], "--run-program") == 0) {
    if (const char* token = std::getenv("QITONG_TEST_SECOND_TOKEN"))
      ::setenv("XDG_ACTIVATION_TOKEN", token, 1);
    return qitong::ui::RunProgram(1, argv);
  }
  qitong::testutil::PrepareWindowTestProcess();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qitong::ui::InstallWindowBehaviour();
  StartUpTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "start_up_test.moc"
