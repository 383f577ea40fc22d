// Tests of the folder windows (new folder, edit folder, folder password) and the share-link
// window, against the emulator.
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/file_operations.h"
#include "api/folder_operations.h"
#include "disk_windows_test_support.h"
#include "ui/edit_folder_window.h"
#include "ui/folder_password_window.h"
#include "ui/menu_dispatcher.h"
#include "ui/new_folder_window.h"
#include "ui/share_link_window.h"
#include "ui/text_codec.h"
#include "ui/toast.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;

namespace {

// Drives the folder and share-link windows the way a user does and checks the outcome in three
// places: the window's own widgets, the recorded message boxes and toast, and the requests and
// folders held by the emulator. Every test body builds its own WindowTestWorld and opens a loaded
// main window, so no folder state passes from one test to the next. Where a test needs a context
// row, it is chosen before the window is constructed, because the window works on that row.
// Request counts start at ClearRequests, which therefore comes right before the action being
// measured.
QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Qt Test runs the private slots one by one. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which then runs once per row.
class FolderWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // One window goes through the refusal and then the success, which also shows that a refused save
  // leaves it usable for a second try.
  void newFolderRefusedKeepsTheWindowThenCreatesAndRefreshes() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* main = OpenLoadedWindow(world);
    NewFolderWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QCOMPARE(window.size(), QSize(350, 300));
    QCOMPARE(window.windowTitle(), QStringLiteral("新建文件夹"));
    QCOMPARE(window.编辑框_文件夹名称->text(), QStringLiteral("新建文件夹"));
    QCOMPARE(window.编辑框_文件夹备注->geometry(), QRect(22, 104, 300, 112));
    QCOMPARE(window.按钮_保存->geometry(), QRect(216, 224, 104, 32));
    QCOMPARE(window.标签3->text(), QStringLiteral("可选项，建议160字数以内。"));

    // A sibling of the same name is refused: the service's message, window and input kept.
    world.Emulator().ClearRequests();
    window.编辑框_文件夹名称->setText(QStringLiteral("我的文档"));
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    const auto refused = world.Dialogs().LastRequest();
    QCOMPARE(refused.text, QStringLiteral("文件夹名称已存在。"));
    QCOMPARE(refused.title, QStringLiteral("提示"));
    QCOMPARE(refused.icon, MessageIcon::Information);
    QCOMPARE(refused.owner, static_cast<QWidget*>(&window));
    QVERIFY(window.isVisible());
    QCOMPARE(window.编辑框_文件夹名称->text(), QStringLiteral("我的文档"));
    // Zero listings since ClearRequests: a refused creation must not reload the disk list.
    QCOMPARE(Listings(world.Emulator()), std::size_t(0));

    // Accepted: the service's message as a toast, the folder shown reloaded, the window closed.
    // The description's line breaks travel as CR LF.
    window.编辑框_文件夹名称->setText(QStringLiteral("新项目 & 资料"));
    window.编辑框_文件夹备注->setPlainText(QStringLiteral("第一行\n第二行"));
    // The spy has to exist before the click, since it records only signals emitted after its
    // construction and the reload may already finish while ClickAndWait is running.
    QSignalSpy refreshed(&main->Disk(), &DiskBrowser::OperationFinished);
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("创建成功"));
    // The count is tested first because wait() reacts only to a new emission. If the reload had
    // already finished, waiting alone would run into the 10 second limit and fail.
    QVERIFY(refreshed.count() > 0 || refreshed.wait(10000));
    QCOMPARE(Listings(world.Emulator()), std::size_t(1));
    // The ampersand in the name is deliberate: unescaped in a form body it would end the field,
    // and the folder would arrive with a shortened name.
    QVERIFY(RowNamed(main->Disk(), "新项目 & 资料") >= 0);
    const auto created = world.Emulator().FindFolderByName("新项目 & 资料");
    QVERIFY(created.has_value());
    QCOMPARE(created->parentId, std::string("-1"));
    QCOMPARE(created->description, std::string("第一行\r\n第二行"));
  }

  // The zt value decides whether the window closes, and info supplies the text. An info that is
  // missing (second row) and one that is empty (fourth row) are handled alike: the raw answer is
  // shown as it came.
  void newFolderSaysTheServiceMessageOrTheWholeAnswer_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("accepted with a message")
        << R"({"zt":1,"info":"创建成功","text":"5000000002"})" << true << "创建成功";
    QTest::newRow("accepted without a message")
        << R"({"zt":1,"text":"5000000002"})" << true << R"({"zt":1,"text":"5000000002"})";
    QTest::newRow("refused with a message")
        << R"({"zt":0,"info":"名称含有不允许的字符。"})" << false << "名称含有不允许的字符。";
    QTest::newRow("refused without a message")
        << R"({"zt":0,"info":""})" << false << R"({"zt":0,"info":""})";
  }

  void newFolderSaysTheServiceMessageOrTheWholeAnswer() {
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    NewFolderWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    // Scripted only after the window is open, so that the main list and the opening get the
    // emulator's normal answers and the save gets this one.
    QVERIFY2(ScriptDiskAnswer(world, answer.toStdString()), world.LastError().c_str());
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    // Acceptance closes the window and reports through the toast; refusal keeps it open and
    // reports through a message box.
    QCOMPARE(window.isVisible(), !accepted);
    if (accepted) {
      QCOMPARE(main->气球提示框1->LastText(), shown);
    } else {
      QCOMPARE(world.Dialogs().LastRequest().text, shown);
    }
  }

  void editFolderLoadsSavesAndRefreshes() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string id = UseContextRow(*main, "我的文档");
    EditFolderWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(window.isVisible());
    // The folder id is kept as a tag on the name box, which is how the save further down can still
    // name this folder after the context row has moved.
    QCOMPARE(Tag(window.编辑框_文件夹名称), id);
    QCOMPARE(window.编辑框_文件夹名称->text(), QStringLiteral("我的文档"));
    QCOMPARE(window.编辑框_文件夹备注->toPlainText(), QStringLiteral("工作文档"));

    // The context row moving on does not change the folder the window works on.
    main->Disk().SetContextRow(RowNamed(main->Disk(), "照片"));
    world.Emulator().ClearRequests();
    window.编辑框_文件夹名称->setText(QStringLiteral("文档"));
    window.编辑框_文件夹备注->setPlainText(QStringLiteral("新的备注"));
    QSignalSpy refreshed(&main->Disk(), &DiskBrowser::OperationFinished);
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    QVERIFY(!window.isVisible());
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("修改成功"));
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
    // "&" after the id matters: without it, id 12 would also accept a body for folder 123.
    QCOMPARE(DiskBodies(world.Emulator()).front().rfind("task=4&folder_id=" + id + "&", 0),
             std::size_t(0));
    QCOMPARE(world.Emulator().FindFolder(id)->name, std::string("文档"));
    QCOMPARE(world.Emulator().FindFolder(id)->description, std::string("新的备注"));
    QVERIFY(refreshed.count() > 0 || refreshed.wait(10000));
    QCOMPARE(Listings(world.Emulator()), std::size_t(1));
  }

  // A file row gives this window nothing to edit. It closes while opening, before any request is
  // sent, and ShowAndWaitOpened still has to report success.
  void editFolderClosesSilentlyOnAFileRow() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    UseContextRow(*main, "欢迎使用.txt");
    world.Emulator().ClearRequests();
    EditFolderWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(!window.isVisible());
    QCOMPARE(world.Emulator().Requests().size(), std::size_t(0));
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(0));
  }

  void editFolderSaveWithoutAServiceAnswerIsAFailure() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    UseContextRow(*main, "我的文档");
    EditFolderWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    world.Emulator().ClearRequests();
    // The fault is set after the window has opened, so the save is what meets the 502 and not the
    // opening.
    devserver::Fault broken;
    broken.status = 502;
    broken.remaining = 1;
    world.Emulator().SetFault("/doupload.php", broken, devserver::Host::kAccount);
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    QVERIFY(window.isVisible());
    QCOMPARE(world.Dialogs().LastRequest().text,
             QStringLiteral("服务器返回的内容无法识别，请稍后重试。"));
    QCOMPARE(Listings(world.Emulator()), std::size_t(0));

    // Nothing listens any more: the box says so.
    world.Emulator().Stop();
    // The same window is saved again, which works only because the first failure left it open. The
    // text now differs: no connection at all, instead of an answer that can't be read.
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    QVERIFY(window.isVisible());
    QCOMPARE(world.Dialogs().LastRequest().text, QStringLiteral("无法连接服务（连接被拒绝）"));
  }

  void folderPasswordLayoutsFollowTheSwitchAndTheLinkFollowsTyping() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string id = UseContextRow(*main, "我的文档");
    const QString link = Utf8(world.Emulator().ShareUrlOfFolder(id));
    FolderPasswordWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(window.isVisible());
    QCOMPARE(Tag(window.编辑框_文件夹密码), id);
    QCOMPARE(ToQString(Tag(window.编辑框_文件夹外链)), link);

    // Switch off: 116 high, only the switch and the button in view.
    QVERIFY(!window.选择框_文件夹密码开关->isChecked());
    QCOMPARE(window.size(), QSize(350, 116));
    // The button moves with the bottom edge: the window grows from 116 to 300, which is 184, and
    // the button from 40 to 224, also 184.
    QCOMPARE(window.按钮_保存->y(), 40);
    QVERIFY(!window.编辑框_文件夹密码->isVisible());
    QVERIFY(!window.编辑框_文件夹外链->isVisible() && !window.标签2->isVisible());
    // The link text is already filled in while its box is hidden, so switching on only has to
    // reveal it.
    QCOMPARE(window.编辑框_文件夹外链->toPlainText(),
             QStringLiteral("外链:") + link + QStringLiteral("\n密码:"));

    ClickCheckBox(window.选择框_文件夹密码开关);
    QVERIFY(window.选择框_文件夹密码开关->isChecked());
    QCOMPARE(window.size(), QSize(350, 300));
    QCOMPARE(window.按钮_保存->y(), 224);
    QVERIFY(window.编辑框_文件夹密码->isVisible() && window.编辑框_文件夹外链->isVisible());

    // Real key events are sent, one per character, so the link text must follow the edits
    // themselves. After the backspace "ab" is left, and that is the password the save below must
    // send.
    QTest::keyClicks(window.编辑框_文件夹密码, QStringLiteral("ab1"));
    QCOMPARE(window.编辑框_文件夹外链->toPlainText(),
             QStringLiteral("外链:") + link + QStringLiteral("\n密码:ab1"));
    QTest::keyClick(window.编辑框_文件夹密码, Qt::Key_Backspace);
    QCOMPARE(window.编辑框_文件夹外链->toPlainText(),
             QStringLiteral("外链:") + link + QStringLiteral("\n密码:ab"));

    // Saving does not reload the disk list.
    world.Emulator().ClearRequests();
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    QVERIFY(!window.isVisible());
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("密码已开启"));
    QCOMPARE(DiskBodies(world.Emulator()).front(),
             "task=16&folder_id=" + id + "&shows=1&shownames=ab");
    QVERIFY(!main->Disk().Busy());  // a refresh would have started with the toast
    QCOMPARE(Listings(world.Emulator()), std::size_t(0));
    QVERIFY(world.Emulator().FindFolder(id)->passwordOn);

    // Opened again the switch is on, the layout the full one.
    FolderPasswordWindow again(*main);
    QVERIFY(ShowAndWaitOpened(again));
    QVERIFY(again.选择框_文件夹密码开关->isChecked());
    QCOMPARE(again.size(), QSize(350, 300));
    QCOMPARE(again.编辑框_文件夹密码->text(), QStringLiteral("ab"));
  }

  // A refusal while saving leaves the window open for another try; a refusal while opening closes
  // it, since there is no folder to show.
  void folderPasswordRefusalsKeepOrCloseTheWindow() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    UseContextRow(*main, "我的文档");
    FolderPasswordWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    // Switching on without any password is refused by the service: the window stays.
    ClickCheckBox(window.选择框_文件夹密码开关);
    QVERIFY(ClickAndWait(window, window.按钮_保存));
    QVERIFY(window.isVisible());
    QCOMPARE(world.Dialogs().LastRequest().text, QStringLiteral("请输入密码。"));

    // A folder that is gone: the service's refusal, then the window closes.
    const std::string id = UseContextRow(*main, "照片");
    // Deleted directly through the API, so the main window's list still has the row and the
    // context row still points at it.
    QVERIFY(!api::DeleteFolder(id, world.Client().Cookie()).empty());
    FolderPasswordWindow gone(*main);
    QVERIFY(ShowAndWaitOpened(gone));
    QVERIFY(!gone.isVisible());
    QCOMPARE(world.Dialogs().LastRequest().text, QStringLiteral("文件夹不存在。"));
  }

  void folderPasswordCallsANamelessFolderAMissingFolder() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    UseContextRow(*main, "我的文档");
    const std::string answer =
        R"({"zt":1,"info":{"name":"","pwd":"","onof":"0","new_url":"https://s.x/f"}})";
    // Here the script comes before the window, because the request made while opening is the one
    // it must answer.
    devserver::ScriptedHost* host = ScriptDiskAnswer(world, answer);
    QVERIFY2(host, world.LastError().c_str());

    FolderPasswordWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(!window.isVisible());
    // The scripted answer reports success and holds no such text, so this wording comes from the
    // window itself, set off by the empty name.
    QCOMPARE(world.Dialogs().LastRequest().text, QStringLiteral("文件夹不存在!"));
    QCOMPARE(host->RequestsTo("/doupload.php").size(), std::size_t(1));
  }

  void shareCopiesTheFourFormsAndToasts_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("password");  // empty: password off
    QTest::newRow("file, password off") << QStringLiteral("欢迎使用.txt") << false << QString();
    QTest::newRow("file, password on")
        << QStringLiteral("加密资料.rar") << false << QStringLiteral("8888");
    QTest::newRow("folder, password off") << QStringLiteral("我的文档") << true << QString();
    QTest::newRow("folder, password on")
        << QStringLiteral("照片") << true << QStringLiteral("x&y 9");
  }

  void shareCopiesTheFourFormsAndToasts() {
    QFETCH(QString, row);
    QFETCH(bool, isFolder);
    QFETCH(QString, password);
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string id = UseContextRow(*main, row.toUtf8().constData());
    QVERIFY(!id.empty());
    // Only folders get their password set here. The protected file is expected to have "8888" on
    // the emulator already.
    if (isFolder && !password.isEmpty()) {
      api::SetFolderPassword(id, "1", FromQString(password), world.Client().Cookie());
    }
    const QString link = Utf8(isFolder ? world.Emulator().ShareUrlOfFolder(id)
                                       : world.Emulator().ShareUrlOfFile(id));
    QString expected = link;
    if (!password.isEmpty()) {
      // With a password, a folder's link gets a prefix and a file's does not: a file gives the
      // link, CR LF and then the password line with 8888. Without a password both are the bare
      // link.
      expected = isFolder ? QStringLiteral("外链:") + link + QStringLiteral("\r\n密码:") + password
                          : link + QStringLiteral("\r\n密码:") + password;
    }
    // The clipboard outlives each row's world, so text left by an earlier row could otherwise pass
    // for this row's copy.
    QGuiApplication::clipboard()->clear();
    // Through the menu: the window copies and closes itself, the browser then toasts.
    main->Menus().Choose(kDiskMenu, QStringLiteral("分享文件"));
    // Nothing is waited for, so the whole share must be finished by the time Choose returns.
    QCOMPARE(ClipboardText(), expected);
    QCOMPARE(main->气球提示框1->LastText(), QStringLiteral("文件外链已复制，请直接粘贴。"));
    QCOMPARE(world.Dialogs().Requests().size(), std::size_t(0));

    // The window behind the menu has closed itself and can't be inspected, so a second one is
    // opened directly to read its label and text box.
    ShareLinkWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    QVERIFY(!window.isVisible());
    QVERIFY(window.Copied());
    QCOMPARE(window.标签1->text(),
             isFolder ? QStringLiteral("文件夹外链") : QStringLiteral("文件外链"));
    // toPlainText gives line breaks as LF while the copied text has CR LF, hence the conversion
    // before comparing.
    QCOMPARE(window.编辑框_文件夹外链->toPlainText(), ForEditBox(expected));
  }

  void shareOfAFileThatIsGoneShowsTheRefusalAndNoToast() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    const std::string id = UseContextRow(*main, "手机客户端.apk");
    // Deleted behind the list's back.
    QVERIFY(!api::DeleteFile(id, world.Client().Cookie()).empty());
    // A known marker text shows that a failed share neither overwrites nor clears what the user
    // had copied before.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Counting the signal proves that no toast appeared at all, which reading the last toast text
    // could not.
    QSignalSpy toasts(main->气球提示框1, &Toast::Shown);
    main->Menus().Choose(kDiskMenu, QStringLiteral("分享文件"));
    QCOMPARE(world.Dialogs().LastRequest().text, QStringLiteral("文件不存在。"));
    QCOMPARE(ClipboardText(), QStringLiteral("before"));
    QCOMPARE(toasts.count(), 0);
  }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it;
// without that include the Q_OBJECT members would have no definitions at link time.
QITONG_WINDOW_TEST_MAIN(FolderWindowsTest)

#include "folder_windows_test.moc"
