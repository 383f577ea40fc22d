// Tests of the login window: the prefill, failed and successful logins and what the
// configuration file holds afterwards, and the register link.
#include <QtTest>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "api/client.h"
#include "core/config.h"
#include "ui/login_window.h"
#include "ui/program_windows.h"
#include "ui/text_codec.h"
#include "window_test_support.h"

using namespace qitong;
using namespace qitong::ui;
using qitong::testutil::WindowTestWorld;
using core::literals::operator""_gbk;

namespace {

QByteArray FileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Types the account and password, sets the box and clicks the button.
void LogIn(LoginWindow& window, const QString& account, const QString& password, bool remember) {
  window.编辑框_账号->setText(account);
  window.编辑框_密码->setText(password);
  window.选择框_记住密码->setChecked(remember);
  // The click goes through the button's own event handling, so a disabled button ignores it. The
  // call returns before the service has answered; tests wait afterwards for LoginFinished or for
  // the window to go away.
  QTest::mouseClick(window.按钮_登录, Qt::LeftButton);
}

}  // namespace

// Each test declares its own WindowTestWorld first. A login window held on the stack is declared
// later and therefore destroyed earlier, while the client it was given still exists.
class LoginWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsSitWhereTheyBelong() {
    WindowTestWorld world;
    LoginWindow window(world.Client());
    QCOMPARE(window.windowTitle(), QStringLiteral("栖桐云盘"));
    QCOMPARE(window.size(), QSize(380, 250));
    QCOMPARE(window.标签1->geometry(), QRect(88, 48, 48, 24));
    QCOMPARE(window.标签1->text(), QStringLiteral("账号："));
    QCOMPARE(window.编辑框_账号->geometry(), QRect(136, 48, 136, 20));
    QCOMPARE(window.标签2->text(), QStringLiteral("密码："));
    QCOMPARE(window.编辑框_密码->geometry(), QRect(136, 80, 136, 20));
    QCOMPARE(window.编辑框_密码->echoMode(), QLineEdit::Password);
    QCOMPARE(window.选择框_记住密码->geometry(), QRect(136, 112, 80, 24));
    QCOMPARE(window.超级链接框1->geometry(), QRect(216, 112, 64, 24));
    QCOMPARE(window.按钮_登录->geometry(), QRect(88, 144, 184, 32));
    QCOMPARE(window.按钮_登录->text(), QStringLiteral("登录"));
    // The checks above go through the member pointers and would pass with any object names. This
    // loop looks the controls up by name, so each must carry its member's name as its objectName.
    for (const char* name : {"标签1", "编辑框_账号", "标签2", "编辑框_密码", "选择框_记住密码",
                             "超级链接框1", "按钮_登录"}) {
      QVERIFY2(window.findChild<QWidget*>(QString::fromUtf8(name)) != nullptr, name);
    }
  }

  void prefillsFromTheConfiguration_data() {
    QTest::addColumn<QString>("remember");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("shownPassword");
    // Scrambling at run time keeps the rows in step with the form that core::ScrambleText writes.
    const QString scrambled = QString::fromStdString(core::ScrambleText("demo1234"));
    // The empty "remember" value makes the test body skip all three SetConfig calls, so the window
    // starts with none of these keys set.
    QTest::newRow("no file") << QString() << QString() << QString() << false << QString();
    QTest::newRow("remembered") << "真"
                                << "demo" << scrambled << true << "demo1234";
    // A cleared tick does not hide a stored password: the box is shown unticked and the password
    // is still filled in.
    QTest::newRow("not ticked, password kept") << "假"
                                               << "张三" << scrambled << false << "demo1234";
    QTest::newRow("edited tag") << "真"
                                << "demo" << scrambled.chopped(1) + "0" << true << QString();
  }

  void prefillsFromTheConfiguration() {
    QFETCH(QString, remember);
    QFETCH(QString, account);
    QFETCH(QString, storedPassword);
    QFETCH(bool, ticked);
    QFETCH(QString, shownPassword);
    WindowTestWorld world;
    // The keys have to be written before the window is built. The window is not shown here, so the
    // constructor alone must do the prefill.
    if (!remember.isEmpty()) {
      world.SetConfig("配置", "记住密码", FromQString(remember));
      world.SetConfig("配置", "账号", FromQString(account));
      world.SetConfig("配置", "密码", FromQString(storedPassword));
    }
    LoginWindow window(world.Client());
    QCOMPARE(window.选择框_记住密码->isChecked(), ticked);
    QCOMPARE(window.编辑框_账号->text(), account);
    QCOMPARE(window.编辑框_密码->text(), shownPassword);
  }

  void failedLoginShowsTheResultAndChangesNothing_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown account") << "nobody"
                                     << "demo1234" << false << "该用户名未注册。";
    QTest::newRow("wrong password")
        << "demo"
        << "wrong-pw" << false << "用户密码不正确，长度请在6-20位之间。";
    QTest::newRow("empty fields") << ""
                                  << "" << false << "用户名或密码错误。";
    QTest::newRow("service down") << "demo"
                                  << "demo1234" << true << "无法连接服务（连接被拒绝）";
  }

  void failedLoginShowsTheResultAndChangesNothing() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, serviceDown);
    QFETCH(QString, message);
    WindowTestWorld world;
    // Gives the file some content before the snapshot is taken. A failed login that stored the
    // typed account, or the tick that LogIn sets, would then change the bytes compared at the end.
    world.SetConfig("配置", "账号", "someone");
    const QByteArray before = FileBytes(world.ConfigPath());
    if (serviceDown) world.Emulator().Stop();
    LoginWindow window(world.Client());
    window.show();
    // While the box is open the button still waits.
    bool waitingDuringBox = false;
    // The button's state has to be read while the box is being requested, because it is enabled
    // again afterwards. The flag starts as false, so the test also fails if no box is requested at
    // all.
    world.Dialogs().SetOnRequest([&](const ScriptedDialogService::Request&) {
      waitingDuringBox =
          !window.按钮_登录->isEnabled() && window.按钮_登录->text() == QStringLiteral("登录中");
    });
    // The spy must exist before the click, or a login that ends quickly could send its signal
    // unseen.
    QSignalSpy finished(&window, &LoginWindow::LoginFinished);
    LogIn(window, account, password, true);
    QVERIFY(finished.wait(20000));
    // Retrying lets the box be requested either before or after LoginFinished is sent.
    QTRY_COMPARE(world.Dialogs().Requests().size(), std::size_t(1));
    const auto box = world.Dialogs().LastRequest();
    QCOMPARE(box.title, QStringLiteral("登录"));
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, MessageIcon::Information);
    QVERIFY(box.owner == &window);
    QVERIFY(waitingDuringBox);
    QVERIFY(window.按钮_登录->isEnabled());
    QCOMPARE(window.按钮_登录->text(), QStringLiteral("登录"));
    QCOMPARE(window.编辑框_账号->text(), account);
    QCOMPARE(FileBytes(world.ConfigPath()), before);
    QCOMPARE(MainWindow::Instance(), nullptr);
  }

  void buttonWaitsWhileTheServiceAnswers() {
    WindowTestWorld world;
    devserver::Fault slow;
    // Half a second of delay on the account page keeps the login pending while the checks below
    // look at the button and click it again.
    slow.delayMs = 500;
    slow.remaining = 1;
    world.Emulator().SetFault("/account.php", slow, devserver::Host::kAccount);
    LoginWindow window(world.Client());
    window.show();
    QSignalSpy finished(&window, &LoginWindow::LoginFinished);
    // The wrong password is deliberate: a successful login closes the login window and opens the
    // main window, but this test still needs its window on the stack.
    LogIn(window, "demo", "wrong-pw", false);
    // No events are processed between the click and these checks, so the waiting state must be set
    // inside the click itself.
    QVERIFY(window.LoggingIn());
    QVERIFY(!window.按钮_登录->isEnabled());
    QCOMPARE(window.按钮_登录->text(), QStringLiteral("登录中"));
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    // A second click changes nothing.
    QTest::mouseClick(window.按钮_登录, Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    // Counting requests after the login has ended shows that the second click sent nothing,
    // neither at once nor queued behind the first.
    QCOMPARE(world.Emulator().RequestsTo("/account.php").size(), std::size_t(1));
  }

  void successWithTheBoxTickedRemembersEverything() {
    WindowTestWorld world;
    // The window deletes itself after a successful login, so it is held in a QPointer. The pointer
    // turning null is what tells the test that the login is through.
    QPointer<LoginWindow> window = OpenLoginWindow(world.Client());
    LogIn(*window, "demo", "demo1234", true);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
    QVERIFY(MainWindow::Instance() != nullptr);
    QVERIFY(MainWindow::Instance()->isVisible());
    QCOMPARE(world.Client().User(), std::string("demo"));
    QCOMPARE(world.Config("配置", "记住密码"), "真"_gbk);
    QCOMPARE(world.Config("配置", "账号"), std::string("demo"));
    QCOMPARE(core::UnscrambleText(world.Config("配置", "密码")), std::string("demo1234"));
    // The saved cookie is the session's and opens the disk page.
    std::string cookie = core::UnscrambleText(world.Config("配置", "ck"));
    QCOMPARE(cookie, world.Client().Cookie());
    // This client has not logged in and holds nothing but the cookie read back from the file, so
    // the check passes on the strength of the saved value alone.
    api::Client fresh;
    fresh.SetCookie(cookie);
    QVERIFY(fresh.CheckSession().Ok());
  }

  void successWithoutTheBoxForgetsPasswordAndCookie() {
    WindowTestWorld world;
    // Old values are put in place first; without them the test could not tell forgetting from
    // having had nothing to forget.
    world.SetConfig("配置", "ck", core::ScrambleText("old=1"));
    world.SetConfig("配置", "密码", core::ScrambleText("old-password"));
    QPointer<LoginWindow> window = OpenLoginWindow(world.Client());
    LogIn(*window, "demo", "demo1234", false);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 20000);
    QCOMPARE(world.Config("配置", "记住密码"), "假"_gbk);
    QCOMPARE(world.Config("配置", "账号"), std::string("demo"));
    QCOMPARE(world.Config("配置", "密码"), std::string());
    // The two values are forgotten differently: the password key stays with an empty value, while
    // the cookie key is gone from the file.
    QCOMPARE(world.Config("配置", "ck"), std::string("<missing>"));
    QVERIFY(MainWindow::Instance() != nullptr);
  }

  void registerLinkOpensTheRegisterPage() {
    WindowTestWorld world;
    LoginWindow window(world.Client());
    // Sends the label's signal directly, so the test depends neither on where the link text is
    // drawn nor on the label being visible.
    emit window.超级链接框1->linkActivated(QStringLiteral("register"));
    QCOMPARE(world.OpenedAddresses(),
             QStringList({"https://" + QString::fromStdString(world.Emulator().AccountHost()) +
                          "/account.php?action=register"}));
  }
};

QITONG_WINDOW_TEST_MAIN(LoginWindowTest)
#include "login_window_test.moc"
