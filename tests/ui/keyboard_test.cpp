// Tests of the keyboard in the main window and the disk windows: Tab reaches the path bar and the
// view buttons, and a click on a label puts the focus into its field.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <set>

#include "disk_windows_test_support.h"
#include "ui/disk_browser.h"
#include "ui/edit_folder_window.h"
#include "ui/login_window.h"
#include "ui/new_folder_window.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;

namespace {

// The widgets the focus visits from `start` with `key` (Tab or Backtab) until it comes back
// round, or after as many presses as the window has widgets.
std::vector<QWidget*> FocusCycle(QWidget& window, QWidget& start, Qt::Key key) {
  std::vector<QWidget*> visited;
  start.setFocus(Qt::OtherFocusReason);
  const auto limit = window.findChildren<QWidget*>().size();
  for (qsizetype i = 0; i < limit; ++i) {
    QWidget* from = QApplication::focusWidget();
    if (from == nullptr) break;
    QTest::keyClick(from, key);
    QWidget* now = QApplication::focusWidget();
    if (now == nullptr || now == &start) break;
    visited.push_back(now);
  }
  return visited;
}

bool Contains(const std::vector<QWidget*>& widgets, const QWidget* widget) {
  return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  // From the disk list, Tab and Shift+Tab reach every path button and both view buttons.
  void tabReachesThePathBarAndTheViewButtons_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
  }
  void tabReachesThePathBarAndTheViewButtons() {
    QFETCH(int, key);
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    DiskBrowser& disk = window->Disk();
    SelectOnly(*window, RowNamed(disk, "我的文档"));
    QSignalSpy finished(&disk, &DiskBrowser::OperationFinished);
    disk.EnterSelectedFolder();
    QVERIFY(finished.wait(10000));
    QCOMPARE(disk.PathButtonCount(), 2);

    const std::vector<QWidget*> cycle =
        FocusCycle(*window, disk.ShownView(), Qt::Key(key));
    for (int i = 0; i < disk.PathButtonCount(); ++i) {
      QWidget* button = window->工具条_文件路径->widgetForAction(disk.PathButton(i));
      QVERIFY(button != nullptr);
      QVERIFY2(Contains(cycle, button), qPrintable(disk.PathButtonTitle(i)));
    }
    QVERIFY(Contains(cycle, window->按钮_图标视图));
    QVERIFY(Contains(cycle, window->按钮_详细信息视图));

    // Space on a path button reached with the keyboard goes to its folder.
    QWidget* root = window->工具条_文件路径->widgetForAction(disk.PathButton(0));
    root->setFocus(Qt::TabFocusReason);
    QTest::keyClick(root, Qt::Key_Space);
    QTRY_COMPARE(disk.PathButtonCount(), 1);
    QVERIFY(finished.wait(10000) || !disk.Busy());
    QCOMPARE(disk.CurrentFolderId(), std::string("-1"));
    delete window;
  }

  // The focus shows: a path button and a view button (checked or not) reached with Tab paint
  // otherwise than without the focus.
  void theFocusShowsOnThePathBar() {
    WindowTestWorld world;
    MainWindow* window = OpenLoadedWindow(world);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    DiskBrowser& disk = window->Disk();
    QWidget* root = window->工具条_文件路径->widgetForAction(disk.PathButton(0));
    for (QWidget* button : {root, static_cast<QWidget*>(window->按钮_图标视图),
                            static_cast<QWidget*>(window->按钮_详细信息视图)}) {
      disk.ShownView().setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(!button->hasFocus());
      const QImage without = button->grab().toImage();
      button->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(button->hasFocus());
      const QImage with = button->grab().toImage();
      QVERIFY2(with != without,
               qPrintable(button == root ? QStringLiteral("根目录") : button->objectName()));
    }
    delete window;
  }

  // A click on the label of a field puts the focus into the field, in the small windows as in
  // the login window.
  void aClickedLabelFocusesItsField() {
    WindowTestWorld world;
    MainWindow* main = OpenLoadedWindow(world);
    NewFolderWindow window(*main);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const std::vector<std::pair<const char*, QWidget*>> pairs = {
        {"标签2", window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_文件夹备注"))},
        {"标签1", window.findChild<QLineEdit*>(QStringLiteral("编辑框_文件夹名称"))},
    };
    for (const auto& [labelName, field] : pairs) {
      auto* label = window.findChild<QLabel*>(QString::fromUtf8(labelName));
      QVERIFY2(label != nullptr && field != nullptr, labelName);
      QTest::mouseClick(label, Qt::LeftButton);
      QTRY_VERIFY2(field->hasFocus(), labelName);
    }
  }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
