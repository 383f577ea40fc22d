// Tests of what every window does alike: geometry remembered between openings and kept on the
// screen, Enter and Escape in the small windows, the read-only look, accessible names and tab
// order, and which controls take what a larger window gives.
#include <QtTest>

#include <QAccessible>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTextEdit>

#include <functional>

#include "disk_windows_test_support.h"
#include "ui/edit_file_window.h"
#include "ui/edit_folder_window.h"
#include "ui/file_password_window.h"
#include "ui/folder_password_window.h"
#include "ui/login_window.h"
#include "ui/move_file_window.h"
#include "ui/new_folder_window.h"
#include "ui/new_task_window.h"
#include "ui/share_link_window.h"
#include "ui/text_codec.h"
#include "ui/upload_window.h"
#include "ui/window_behaviour.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;

namespace {

// Makes a window of the case; the case deletes it (or it deletes itself on closing).
using MakeWindow = std::function<QWidget*(WindowTestWorld& world, MainWindow& main)>;

// Packs construction of a window that takes the main window into a value a data table can hold.
// Nothing is built while the rows are filled in: the window comes to life when the test body calls
// the maker, by which time its world and main window exist. The caller gets a bare owning pointer.
template <typename Window>
MakeWindow OwnedByMain() {
  return [](WindowTestWorld&, MainWindow& main) -> QWidget* { return new Window(main); };
}

// The same for windows constructed from the client alone. The main window is still a parameter, so
// that both makers fit the one signature and can share a table column.
template <typename Window>
MakeWindow WithClient() {
  return [](WindowTestWorld& world, MainWindow&) -> QWidget* { return new Window(world.Client()); };
}

// The window's controls that the tab key visits, in the order it visits them.
QStringList TabOrder(QWidget* window) {
  QStringList names;
  // The focus chain is a ring, so the walk ends when it comes back to the window itself; the null
  // test is only a guard.
  for (QWidget* at = window->nextInFocusChain(); at != nullptr && at != window;
       at = at->nextInFocusChain()) {
    // Just direct children count, which leaves out the inner parts of compound widgets.
    // isVisibleTo asks whether the control would show if the window did, so the order can be read
    // from a window that has not been shown yet; isVisible would give an empty list there.
    if (at->parentWidget() == window && (at->focusPolicy() & Qt::TabFocus) != 0 &&
        at->isVisibleTo(window) && at->isEnabled()) {
      names.push_back(at->objectName());
    }
  }
  return names;
}

QString AccessibleName(QWidget* control) {
  // The interface belongs to Qt's accessibility cache and must not be deleted here. A control
  // without one yields an empty string, which the callers treat the same as having no name.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
  return face == nullptr ? QString() : face->text(QAccessible::Name);
}

QColor FieldColour(QWidget* field) {
  // The Active group is named explicitly so that the answer does not depend on whether the test
  // window happens to have the focus.
  return field->palette().color(QPalette::Active, QPalette::Base);
}

// A field's place, as a table row gives it: name and geometry.
struct Place {
  QString name;
  QRect rect;
};

}  // namespace

// QtTest carries column values through the metatype system, so types that are not Qt's own are
// declared to it. The macro specialises a Qt template and therefore has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(MakeWindow)
Q_DECLARE_METATYPE(QList<Place>)

class WindowBehaviourTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a maker with the key its window's geometry is stored under, which is the second
  // argument of the config lookup in the test body.
  void geometryIsRememberedAcrossReopening_data() {
    QTest::addColumn<MakeWindow>("make");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("login") << WithClient<LoginWindow>() << "LoginWindow";
    QTest::newRow("new folder") << OwnedByMain<NewFolderWindow>() << "NewFolderWindow";
    QTest::newRow("new task") << OwnedByMain<NewTaskWindow>() << "NewTaskWindow";
    QTest::newRow("upload") << WithClient<UploadWindow>() << "UploadWindow";
  }

  // Opens a window, moves and resizes it, closes it, checks the stored text, then builds a second
  // window from the same maker and expects it in the same place. Both windows share one world,
  // since the configuration is what carries the geometry from one to the other.
  void geometryIsRememberedAcrossReopening() {
    QFETCH(MakeWindow, make);
    QFETCH(QString, objectName);
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow main(world.Client());

    QPointer<QWidget> first = make(world, main);
    first->show();
    first->move(40, 50);
    // A window that cannot grow keeps its size; one that can keeps the size given.
    first->resize(first->size() + QSize(60, 40));
    // The rectangle is read back rather than computed, because a window of fixed size ignores the
    // resize and the stored text must match what it really has. The position is not optional, so
    // it is checked against 40, 50 on its own.
    const QRect left(first->pos(), first->size());
    QCOMPARE(left.topLeft(), QPoint(40, 50));
    first->close();
    // A window that deletes itself on closing may already be gone; the QPointer is then null and
    // deleting null does nothing.
    delete first.data();
    // The value is "x,y,width,height". A window at 40, 50 that measures 410 x 340 would be stored
    // as "40,50,410,340".
    QCOMPARE(world.Config("窗口位置", objectName.toUtf8().constData()),
             FromQString(QStringLiteral("%1,%2,%3,%4")
                             .arg(left.x())
                             .arg(left.y())
                             .arg(left.width())
                             .arg(left.height())));

    QPointer<QWidget> again = make(world, main);
    again->show();
    QCOMPARE(QRect(again->pos(), again->size()), left);
    delete again.data();
  }

  void storedGeometryIsBroughtOntoTheScreen() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow main(world.Client());
    // Written before the window is constructed, so the window finds it whenever it reads its
    // geometry. The three faults in it are an x far to the right, a y above the screen and a size
    // below the default.
    world.SetConfig("窗口位置", "NewFolderWindow", "5000,-300,100,90");
    NewFolderWindow window(main);
    window.show();
    const QRect available = window.screen()->availableGeometry();
    QCOMPARE(window.size(), QSize(350, 300));  // never smaller than its default
    QVERIFY(available.contains(QRect(window.pos(), window.size())));
    // QRect::right() is left + width - 1, hence the + 1. On an available area 800 wide starting at
    // 0, right() is 799 and the 350 wide window must stand at x = 450, because 450 + 350 = 800. It
    // is pushed back just far enough to touch the edge.
    QCOMPARE(window.x() + window.width(), available.right() + 1);
    QCOMPARE(window.y(), available.top());
  }

  void enterSavesAndEscapeCancels_data() {
    QTest::addColumn<MakeWindow>("make");
    QTest::addColumn<QString>("row");    // the context row's title; empty for none
    QTest::addColumn<QString>("field");  // where the keys are pressed
    QTest::addColumn<int>("modifiers");
    QTest::newRow("new folder") << OwnedByMain<NewFolderWindow>() << ""
                                << "编辑框_文件夹名称" << int(Qt::NoModifier);
    QTest::newRow("edit folder") << OwnedByMain<EditFolderWindow>() << "我的文档"
                                 << "编辑框_文件夹名称" << int(Qt::NoModifier);
    // In a multi-line box a plain Enter belongs to the text as a new line, so this row holds Ctrl
    // to reach the save button.
    QTest::newRow("edit file, from the description")
        << OwnedByMain<EditFileWindow>() << "欢迎使用.txt"
        << "编辑框_文件备注" << int(Qt::ControlModifier);
    // In the two password rows the keys go to a check box, which shows that Enter saves from a
    // control that takes no text as well.
    QTest::newRow("folder password") << OwnedByMain<FolderPasswordWindow>() << "我的文档"
                                     << "选择框_文件夹密码开关" << int(Qt::NoModifier);
    QTest::newRow("file password") << OwnedByMain<FilePasswordWindow>() << "欢迎使用.txt"
                                   << "选择框_文件密码开关" << int(Qt::NoModifier);
  }

  // Runs each window twice on the same world, first left with Escape and then with Enter. Each
  // half builds its own window, so the second starts fresh and not from one already rejected.
  void enterSavesAndEscapeCancels() {
    QFETCH(MakeWindow, make);
    QFETCH(QString, row);
    QFETCH(QString, field);
    QFETCH(int, modifiers);
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow* main = OpenLoadedWindow(world);
    // The context row is set before either window is made, and both halves use it. Windows that
    // need no row have an empty title in the table and skip this.
    if (!row.isEmpty()) UseContextRow(*main, row.toUtf8().constData());

    // Escape: closed, nothing sent.
    {
      QPointer<QWidget> made = make(world, *main);
      auto* window = qobject_cast<DiskWindow*>(made.data());
      QVERIFY(ShowAndWaitOpened(*window));
      QVERIFY(window->isVisible());
      // Cleared only after the window has finished opening: requests made while it opens would
      // otherwise be counted as sent by the key press.
      world.Emulator().ClearRequests();
      auto* save = window->findChild<QPushButton*>(QStringLiteral("按钮_保存"));
      QSignalSpy clicked(save, &QPushButton::clicked);
      QTest::keyClick(window->findChild<QWidget*>(field), Qt::Key_Escape);
      QVERIFY(!window->isVisible());
      QCOMPARE(window->result(), int(QDialog::Rejected));
      // Escape must not go through the save button at all; checking only that nothing was sent
      // would miss a click that was turned down later.
      QCOMPARE(clicked.count(), 0);
      QVERIFY(DiskBodies(world.Emulator()).empty());
      delete made.data();
    }
    // Enter (Ctrl+Enter in a multi-line box): the save button is clicked, the save is sent.
    {
      QPointer<QWidget> made = make(world, *main);
      auto* window = qobject_cast<DiskWindow*>(made.data());
      QVERIFY(ShowAndWaitOpened(*window));
      world.Emulator().ClearRequests();
      auto* save = window->findChild<QPushButton*>(QStringLiteral("按钮_保存"));
      QSignalSpy clicked(save, &QPushButton::clicked);
      // Both spies are in place before the key press, as a spy records only what is emitted after
      // it was created.
      QSignalSpy finished(window, &DiskWindow::RequestFinished);
      QTest::keyClick(window->findChild<QWidget*>(field), Qt::Key_Return,
                      Qt::KeyboardModifiers(modifiers));
      QCOMPARE(clicked.count(), 1);
      // wait() returns true only for a signal that arrives during the wait, so one that has
      // already come has to be caught by the count. The same pattern is used for the login below.
      QVERIFY(finished.count() > 0 || finished.wait(10000));
      QVERIFY(!DiskBodies(world.Emulator()).empty());
      QVERIFY(!window->isVisible());
      QCOMPARE(window->result(), int(QDialog::Accepted));  // saved, then closed
      delete made.data();
    }
  }

  void loginWindowLogsInOnEnterAndClosesOnEscape() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    QPointer<LoginWindow> window = new LoginWindow(world.Client());
    window->show();
    window->编辑框_账号->setText(QStringLiteral("demo"));
    window->编辑框_密码->setText(QStringLiteral("wrong-password"));
    QSignalSpy finished(window.data(), &LoginWindow::LoginFinished);
    // Enter in the password box starts the login, and LoggingIn is checked at once, before the
    // event loop runs again. The answer is awaited afterwards.
    QTest::keyClick(window->编辑框_密码, Qt::Key_Return);
    QVERIFY(window->LoggingIn());
    QVERIFY(finished.count() > 0 || finished.wait(10000));
    QCOMPARE(finished.front().front().toBool(), false);

    // Escape is pressed in the other field and after the failed login has ended, so it meets an
    // idle window.
    QTest::keyClick(window->编辑框_账号, Qt::Key_Escape);
    // The pointer becomes null only when the window is destroyed, not merely hidden. QTRY keeps
    // the event loop running, which a deferred deletion needs.
    QTRY_VERIFY(window.isNull());
  }

  void readOnlyFieldsLookReadOnly_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("line edit") << "QLineEdit";
    QTest::newRow("plain text") << "QPlainTextEdit";
    QTest::newRow("rich text") << "QTextEdit";
  }

  // The window and the fields are plain Qt classes, so the look must not depend on any of the
  // program's own window classes.
  void readOnlyFieldsLookReadOnly() {
    QFETCH(QString, kind);
    QWidget window;
    QWidget* field = nullptr;
    // The three field types share no base class that offers setReadOnly, so the call is wrapped
    // here and the checks below can be written once.
    std::function<void(bool)> setReadOnly;
    if (kind == QStringLiteral("QLineEdit")) {
      auto* line = new QLineEdit(&window);
      setReadOnly = [line](bool on) { line->setReadOnly(on); };
      field = line;
    } else if (kind == QStringLiteral("QPlainTextEdit")) {
      auto* plain = new QPlainTextEdit(&window);
      setReadOnly = [plain](bool on) { plain->setReadOnly(on); };
      field = plain;
    } else {
      auto* rich = new QTextEdit(&window);
      setReadOnly = [rich](bool on) { rich->setReadOnly(on); };
      field = rich;
    }
    window.show();
    const QColor editable = FieldColour(field);
    const QColor background = window.palette().color(QPalette::Active, QPalette::Window);
    // If the two colours were equal to begin with, the comparisons below would hold without
    // anything having changed.
    QVERIFY(editable != background);

    setReadOnly(true);
    QCOMPARE(FieldColour(field), background);
    // Switching back must restore the editable colour exactly, not leave the window's background
    // behind.
    setReadOnly(false);
    QCOMPARE(FieldColour(field), editable);
  }

  // The desktop's colours change while the window is open (another theme): the read-only field
  // takes the window's new background, not keeping the one it had.
  void aReadOnlyFieldFollowsNewDesktopColours() {
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application. The guard puts it back even when a failed
    // check returns early from the function, so the tests that follow start with the usual
    // colours.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setReadOnly(true);
    window.show();
    QCOMPARE(FieldColour(field), window.palette().color(QPalette::Active, QPalette::Window));

    QPalette dark = before;
    // Window and Base get different dark colours, so a field that followed the new theme's Base
    // would show 20, 22, 26 and fail, as would one that kept its old colour.
    dark.setColor(QPalette::Window, QColor(40, 44, 52));
    dark.setColor(QPalette::Base, QColor(20, 22, 26));
    QApplication::setPalette(dark);  // the windows hear of it through posted events
    QTRY_COMPARE(FieldColour(field), QColor(40, 44, 52));
    QCOMPARE(window.palette().color(QPalette::Active, QPalette::Window), QColor(40, 44, 52));
  }

  void readOnlyBoxesOfTheWindowsLookReadOnly() {
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow main(world.Client());
    // Neither window is shown in this test: the colours are those the controls have straight after
    // construction. Each read-only box is checked together with an editable one from the same
    // window, so colouring every field alike would fail.
    EditFileWindow edit(main);
    const QColor background = edit.palette().color(QPalette::Active, QPalette::Window);
    QCOMPARE(FieldColour(edit.编辑框_文件名称), background);
    QVERIFY(FieldColour(edit.编辑框_文件备注) != background);
    FilePasswordWindow password(main);
    QCOMPARE(FieldColour(password.编辑框_文件外链), background);
    // Read-only, the link can still be selected from the keyboard to copy it.
    QVERIFY(password.编辑框_文件外链->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(FieldColour(password.编辑框_文件密码) != background);
  }

  // The tab order column is compared as a whole, so a new control that takes the tab key must be
  // added to its row at the right position. The names column lists just the fields whose exact
  // name matters; the test checks the other named controls for having any name.
  void controlsHaveNamesAndTheTabKeyFollowsThePlaces_data() {
    QTest::addColumn<MakeWindow>("make");
    QTest::addColumn<QStringList>("tabOrder");
    QTest::addColumn<QStringList>("fieldNames");  // "control=accessible name"
    QTest::newRow("login") << WithClient<LoginWindow>()
                           << QStringList{"编辑框_账号", "编辑框_密码", "选择框_记住密码",
                                          "超级链接框1", "按钮_登录"}
                           << QStringList{"编辑框_账号=账号：", "编辑框_密码=密码：",
                                          "超级链接框1=注册账号"};
    QTest::newRow("new folder") << OwnedByMain<NewFolderWindow>()
                                << QStringList{"编辑框_文件夹名称", "编辑框_文件夹备注",
                                               "按钮_保存"}
                                << QStringList{"编辑框_文件夹名称=文件夹名称：",
                                               "编辑框_文件夹备注=文件夹备注："};
    QTest::newRow("edit folder") << OwnedByMain<EditFolderWindow>()
                                 << QStringList{"编辑框_文件夹名称", "编辑框_文件夹备注",
                                                "按钮_保存"}
                                 << QStringList{"编辑框_文件夹名称=文件夹名称：",
                                                "编辑框_文件夹备注=文件夹备注："};
    QTest::newRow("edit file") << OwnedByMain<EditFileWindow>()
                               << QStringList{"编辑框_文件名称", "编辑框_文件备注", "按钮_保存"}
                               << QStringList{"编辑框_文件名称=文件名称：",
                                              "编辑框_文件备注=文件备注："};
    QTest::newRow("folder password")
        << OwnedByMain<FolderPasswordWindow>()
        << QStringList{"选择框_文件夹密码开关", "编辑框_文件夹密码", "编辑框_文件夹外链",
                       "按钮_保存"}
        << QStringList{"编辑框_文件夹密码=文件夹密码", "编辑框_文件夹外链=文件夹外链："};
    QTest::newRow("file password")
        << OwnedByMain<FilePasswordWindow>()
        << QStringList{"选择框_文件密码开关", "编辑框_文件密码", "编辑框_文件外链", "按钮_保存"}
        << QStringList{"编辑框_文件密码=文件密码", "编辑框_文件外链=文件外链："};
    QTest::newRow("share link") << OwnedByMain<ShareLinkWindow>()
                                << QStringList{"编辑框_文件夹外链"}
                                << QStringList{"编辑框_文件夹外链=文件夹外链："};
  }

  void controlsHaveNamesAndTheTabKeyFollowsThePlaces() {
    QFETCH(MakeWindow, make);
    QFETCH(QStringList, tabOrder);
    QFETCH(QStringList, fieldNames);
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow main(world.Client());
    QPointer<QWidget> window = make(world, main);
    QCOMPARE(TabOrder(window), tabOrder);
    // Only direct children are examined here, and those without an object name are passed over.
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control->objectName().isEmpty()) continue;
      QVERIFY2(!AccessibleName(control).isEmpty(), qPrintable(control->objectName()));
    }
    for (const QString& entry : fieldNames) {
      // Splits "编辑框_账号=账号：" into the control "编辑框_账号" and the name "账号：". The second section runs
      // to the end of the string, so a further "=" would stay part of the expected name.
      const QString name = entry.section(QLatin1Char('='), 0, 0);
      QCOMPARE(AccessibleName(window->findChild<QWidget*>(name)),
               entry.section(QLatin1Char('='), 1));
    }
    delete window.data();
  }

  // Every control the keyboard can reach has a name a screen reader can say, in the bigger
  // windows too (lists, filter boxes and view buttons included).
  void everyControlTheKeyboardReachesHasAName_data() {
    QTest::addColumn<MakeWindow>("make");
    // This maker creates nothing: it hands back the main window of the test itself, which is why
    // the test must not delete what it gets in this row.
    QTest::newRow("main") << MakeWindow([](WindowTestWorld&, MainWindow& main) -> QWidget* {
      return &main;
    });
    QTest::newRow("new task") << OwnedByMain<NewTaskWindow>();
    QTest::newRow("upload") << WithClient<UploadWindow>();
    QTest::newRow("move") << OwnedByMain<MoveFileWindow>();
  }

  void everyControlTheKeyboardReachesHasAName() {
    QFETCH(MakeWindow, make);
    WindowTestWorld world;
    QVERIFY(world.Started());
    world.LogIn();
    MainWindow main(world.Client());
    main.show();
    QPointer<QWidget> window = make(world, main);
    QStringList unnamed;
    // Unlike the test above, this search goes through all levels of children, so controls nested
    // in panels are covered too.
    for (QWidget* control : window->findChildren<QWidget*>()) {
      if (control->objectName().isEmpty() || control->focusPolicy() == Qt::NoFocus) continue;
      if (control->objectName().startsWith(QStringLiteral("qt_"))) continue;  // a part of Qt's
      if (control->window() != window) continue;  // menus and other windows of their own
      // Names are collected instead of failing at the first one, so one run reports each control
      // that lacks a name.
      if (AccessibleName(control).isEmpty()) unnamed << control->objectName();
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(' '))));
    // The main window lives on the stack and is destroyed at the end of the function; deleting it
    // here would destroy it twice.
    if (window != &main) delete window.data();
  }

  void aFieldWithoutANameIsNamedByTheLabelBesideIt_data() {
    QTest::addColumn<QRect>("label");
    QTest::addColumn<QString>("name");  // the field's accessible name once shown
    // The field stands at 100, 40, 200 x 24.
    QTest::newRow("left, same line") << QRect(20, 40, 72, 24) << "保存位置：";
    // The label ends at 14 + 24 = 38, 2 pixels above the field, and starts 4 pixels to the right
    // of the field's left edge.
    QTest::newRow("just above") << QRect(104, 14, 120, 24) << "保存位置：";
    // On the same line, but it ends at 40, so the gap of 60 is too wide for it to belong to the
    // field.
    QTest::newRow("far left") << QRect(0, 40, 40, 24) << "";
    // As close above as the second row, but it starts at 220, 120 pixels right of the field's left
    // edge, so nearness in height alone is not enough.
    QTest::newRow("above, elsewhere") << QRect(220, 14, 80, 24) << "";
  }

  void aFieldWithoutANameIsNamedByTheLabelBesideIt() {
    QFETCH(QRect, label);
    QFETCH(QString, name);
    QWidget window;
    window.resize(320, 120);
    auto* text = new QLabel(QStringLiteral("保存位置："), &window);
    text->setGeometry(label);
    auto* field = new QLineEdit(&window);
    field->setGeometry(100, 40, 200, 24);
    // This second field brings its own accessible name, which must survive the window being shown.
    auto* named = new QLineEdit(&window);
    named->setGeometry(100, 70, 200, 24);
    named->setAccessibleName(QStringLiteral("别的名字"));
    window.show();
    QCOMPARE(AccessibleName(field), name);
    QCOMPARE(AccessibleName(named), QStringLiteral("别的名字"));
  }

  void aLargerWindowGoesToTheRightControls_data() {
    QTest::addColumn<MakeWindow>("make");
    QTest::addColumn<QList<Place>>("places");  // with the window 100 wider and 80 taller
    // Shared by the two folder windows, which have the same layout. The designed size of the new
    // folder window is 350 x 300, so these places are for 450 x 380.
    const QList<Place> description = {
        {"编辑框_文件夹名称", QRect(22, 40, 400, 32)},
        {"编辑框_文件夹备注", QRect(22, 104, 400, 192)},
        {"标签3", QRect(24, 312, 152, 24)},
        {"按钮_保存", QRect(316, 304, 104, 32)},
    };
    QTest::newRow("new folder") << OwnedByMain<NewFolderWindow>() << description;
    QTest::newRow("edit folder") << OwnedByMain<EditFolderWindow>() << description;
    QTest::newRow("edit file") << OwnedByMain<EditFileWindow>()
                               << QList<Place>{{"编辑框_文件备注", QRect(22, 104, 400, 192)}};
    // The last test gives the numbers to compare with: at 300 high the save button is at y = 224,
    // so 80 more puts it at 304. The link box is 172 high at 360 and so 192 at 380; it takes the
    // extra height in full.
    QTest::newRow("folder password") << OwnedByMain<FolderPasswordWindow>()
                                     << QList<Place>{
                                            {"选择框_文件夹密码开关", QRect(24, 16, 396, 24)},
                                            {"编辑框_文件夹密码", QRect(22, 40, 400, 32)},
                                            {"编辑框_文件夹外链", QRect(22, 104, 400, 192)},
                                            {"标签1", QRect(24, 312, 144, 24)},
                                            {"按钮_保存", QRect(316, 304, 104, 32)},
                                        };
    QTest::newRow("share link") << OwnedByMain<ShareLinkWindow>()
                                << QList<Place>{{"编辑框_文件夹外链", QRect(22, 40, 400, 192)}};
    QTest::newRow("login, the form in the middle")
        << WithClient<LoginWindow>()
        << QList<Place>{{"编辑框_账号", QRect(186, 88, 136, 20)},
                        {"按钮_登录", QRect(138, 184, 184, 32)}};
  }

  void aLargerWindowGoesToTheRightControls() {
    QFETCH(MakeWindow, make);
    QFETCH(QList<Place>, places);
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow main(world.Client());
    QPointer<QWidget> window = make(world, main);
    window->show();
    // Taken after showing, so that it is the size the window really opens with. The world is new
    // for each row, so no geometry from an earlier row is restored.
    const QSize designed = window->size();
    window->resize(designed + QSize(100, 80));
    // Checked before the places, since a window that refused to grow would make each of them wrong
    // for a different reason.
    QCOMPARE(window->size(), designed + QSize(100, 80));
    for (const Place& place : places) {
      QCOMPARE(window->findChild<QWidget*>(place.name)->geometry(), place.rect);
    }
    // Never smaller than designed.
    window->resize(designed - QSize(50, 50));
    // The request was 50 less in both directions, and the window stops at the designed size in
    // both.
    QCOMPARE(window->size(), designed);
    delete window.data();
  }

  void passwordWindowWithTheSwitchOffGrowsOnlyInWidth() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    UseContextRow(*main, "我的文档");
    FolderPasswordWindow window(*main);
    QVERIFY(ShowAndWaitOpened(window));
    window.resize(450, 260);
    // The width of 450 is accepted, while the 260 asked for is replaced by 116, the fixed height
    // of the short layout. The save button moves up to y = 40 accordingly.
    QCOMPARE(window.size(), QSize(450, 116));
    QCOMPARE(window.按钮_保存->geometry(), QRect(316, 40, 104, 32));
    // Switched on, the window takes the height the full layout needs.
    ClickCheckBox(window.选择框_文件夹密码开关);
    QCOMPARE(window.size(), QSize(450, 300));
    QCOMPARE(window.按钮_保存->geometry(), QRect(316, 224, 104, 32));
    window.resize(450, 360);
    // The window is 60 higher than the 300 the full layout needs, and the link box takes all of
    // it: 112 + 60 = 172.
    QCOMPARE(window.编辑框_文件夹外链->geometry(), QRect(22, 104, 400, 172));
    // Off and on again: the height given comes back.
    ClickCheckBox(window.选择框_文件夹密码开关);
    QCOMPARE(window.size(), QSize(450, 116));
    ClickCheckBox(window.选择框_文件夹密码开关);
    // The height is 360 and not 300: the one set by hand has to be kept while the switch is off,
    // although the window itself is 116 high in the meantime.
    QCOMPARE(window.size(), QSize(450, 360));
  }
};

// The test class carries Q_OBJECT and is defined in a source file, not a header, so its moc output
// is included below, where the class is complete.
QITONG_WINDOW_TEST_MAIN(WindowBehaviourTest)
#include "window_behaviour_test.moc"
