// Tests of the layouts of the disk menu's password and description windows: caption, object
// name, and each control's name, kind, text and place, in the order the tab key visits them.
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <memory>

#include "disk_windows_test_support.h"
#include "ui/edit_file_window.h"
#include "ui/edit_folder_window.h"
#include "ui/file_password_window.h"
#include "ui/folder_password_window.h"
#include "ui/new_folder_window.h"

using namespace qitong;
using namespace qitong::ui;
using namespace qitong::testutil;

namespace {

// Builds five dialogs from a table and compares caption, object name, size, modality and child
// widgets with the expected values. Each data row carries a factory, two strings and a list of
// controls; two helpers make those lists from a noun, so file and folder variants share one
// layout. Children are matched to the list by index, so the order of entries is part of what is
// tested. The dialogs are built over a main window that the test neither logs in nor shows.
struct Control {
  QString name;
  const char* kind;  // class name
  QString text;      // labels, buttons and check boxes; empty for edit boxes
  QRect place;
};

using Factory = std::function<std::unique_ptr<QDialog>(MainWindow&)>;

// Hides the concrete window type behind QDialog, so that windows of different classes fit into one
// data column. The caller owns the result.
template <typename Window>
Factory Make() {
  return [](MainWindow& main) { return std::make_unique<Window>(main); };
}

// Check boxes and push buttons are both QAbstractButton, so one cast covers them. Edit boxes fall
// through to a null string, which QString compares equal to the "" of the tables.
QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  return {};
}

// With "文件" the second entry is named "编辑框_文件密码". "标签2" comes before "标签1" because entries follow
// child order, not the numbers in the names.
QList<Control> PasswordControls(const QString& noun) {
  return {
      {"选择框_" + noun + "密码开关", "QCheckBox", "密码开关", QRect(24, 16, 296, 24)},
      {"编辑框_" + noun + "密码", "QLineEdit", "", QRect(22, 40, 300, 32)},
      {"标签2", "QLabel", noun + "外链：", QRect(24, 80, 184, 24)},
      {"编辑框_" + noun + "外链", "QPlainTextEdit", "", QRect(22, 104, 300, 112)},
      {"标签1", "QLabel", "密码长度在0到12位之间", QRect(24, 232, 144, 24)},
      {"按钮_保存", "QPushButton", "保存", QRect(216, 224, 104, 32)},
  };
}

QList<Control> DescriptionControls(const QString& noun) {
  return {
      {"标签1", "QLabel", noun + "名称：", QRect(24, 16, 184, 24)},
      {"编辑框_" + noun + "名称", "QLineEdit", "", QRect(22, 40, 300, 32)},
      {"标签2", "QLabel", noun + "备注：", QRect(24, 80, 184, 24)},
      {"编辑框_" + noun + "备注", "QPlainTextEdit", "", QRect(22, 104, 300, 112)},
      {"标签3", "QLabel", "可选项，建议160字数以内。", QRect(24, 232, 152, 24)},
      {"按钮_保存", "QPushButton", "保存", QRect(216, 224, 104, 32)},
  };
}

}  // namespace

// QTest columns and QFETCH need these types known to the meta-type system, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Factory)
Q_DECLARE_METATYPE(QList<Control>)

class DiskWindowLayoutsTest : public QObject {
  Q_OBJECT

 private slots:
  void windowsKeepTheirControlNamesTextsAndPlaces_data() {
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QList<Control>>("controls");
    QTest::newRow("file password") << Make<FilePasswordWindow>() << "设置文件密码"
                                   << "FilePasswordWindow" << PasswordControls("文件");
    QTest::newRow("folder password") << Make<FolderPasswordWindow>() << "设置文件夹密码"
                                     << "FolderPasswordWindow" << PasswordControls("文件夹");
    QTest::newRow("edit file") << Make<EditFileWindow>() << "修改文件"
                               << "EditFileWindow" << DescriptionControls("文件");
    QTest::newRow("edit folder") << Make<EditFolderWindow>() << "修改文件夹"
                                 << "EditFolderWindow" << DescriptionControls("文件夹");
    QTest::newRow("new folder") << Make<NewFolderWindow>() << "新建文件夹"
                                << "NewFolderWindow" << DescriptionControls("文件夹");
  }

  void windowsKeepTheirControlNamesTextsAndPlaces() {
    QFETCH(Factory, make);
    QFETCH(QString, caption);
    QFETCH(QString, objectName);
    QFETCH(QList<Control>, controls);
    WindowTestWorld world;
    QVERIFY(world.Started());
    MainWindow main(world.Client());
    // Declared after `main`, so the dialog is destroyed first, while its main window still exists.
    const std::unique_ptr<QDialog> window = make(main);
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(window->objectName(), objectName);
    QCOMPARE(window->size(), QSize(350, 300));
    QVERIFY(window->isModal());

    // Direct children only: an edit box's own inner widgets, such as a viewport, would otherwise
    // be counted and shift the indexes.
    QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // A failed comparison leaves the test here, which keeps children[i] in range below.
    QCOMPARE(children.size(), controls.size());
    for (int i = 0; i < controls.size(); ++i) {
      const Control& expected = controls[i];
      QWidget* control = children[i];
      QCOMPARE(control->objectName(), expected.name);
      // Both sides are C strings, and QCOMPARE compares their characters, not their addresses.
      QCOMPARE(control->metaObject()->className(), expected.kind);
      QCOMPARE(TextOf(control), expected.text);
      QCOMPARE(control->geometry(), expected.place);
    }
  }
};

QITONG_WINDOW_TEST_MAIN(DiskWindowLayoutsTest)
#include "disk_window_layouts_test.moc"
