// window_gallery: opens every window of the client against the emulator's demo account, in the
// states a user meets them in, and writes a screenshot of each into a folder, so that a change to
// the windows can be looked at before and after. Run it through scripts/gallery (under Xvfb, so
// that the shots show what a desktop shows); it is no test and asserts nothing.
//
//   window_gallery OUTPUT_DIR
//
// Boxes that the windows raise go through the dialog service; the gallery shows each one as a
// real message box for a moment, photographs it and writes its text to OUTPUT_DIR/boxes.txt.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

#include "tests/ui/disk_windows_test_support.h"
#include "ui/disk_browser.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/qt_texts.h"
#include "ui/tab_control.h"
#include "ui/toast.h"
#include "ui/window_behaviour.h"

namespace qitong {
namespace {

using testutil::WindowTestWorld;

QString outputDir;
int shotNumber = 0;
QStringList boxTexts;

// Lets the window paint, then saves it (the whole screen when `wholeScreen`, so that toasts and
// popups beside the window show too).
void Shoot(QWidget* widget, const QString& name, bool wholeScreen = false) {
  QTest::qWait(400);
  QPixmap pixmap;
  if (wholeScreen) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect frame = widget->frameGeometry();
      pixmap = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
  }
  if (pixmap.isNull() && widget != nullptr) pixmap = widget->grab();
  const QString file =
      QStringLiteral("%1/%2-%3.png").arg(outputDir).arg(++shotNumber, 2, 10, QChar('0')).arg(name);
  pixmap.save(file);
  std::printf("%s\n", qPrintable(file));
}

// The newest visible top-level window other than `except`: the window a command just opened.
QWidget* NewestWindow(QWidget* except) {
  QWidget* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget != except && widget->isVisible() && widget->isWindow() &&
        qobject_cast<QMenu*>(widget) == nullptr && qobject_cast<ui::Toast*>(widget) == nullptr) {
      found = widget;
    }
  }
  return found;
}

// Runs `open` (which may block in a modal window) while `inside` is called once the window it
// opened shows; `inside` gets that window and must close it.
void WithOpenedWindow(QWidget* main, const char* what, const std::function<void()>& open,
                      const std::function<void(QWidget*)>& inside) {
  bool handled = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (handled) return;
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr) window = NewestWindow(main);
    if (window == nullptr) return;
    handled = true;
    poll.stop();
    inside(window);
  });
  poll.start(100);
  open();
  for (int waited = 0; !handled && waited < 5000; waited += 50) QTest::qWait(50);
  poll.stop();
  if (!handled) std::fprintf(stderr, "no window opened: %s\n", what);
}

QAbstractButton* Button(QWidget* window, const char* name) {
  return window->findChild<QAbstractButton*>(QString::fromUtf8(name));
}

void ShootAndClose(QWidget* window, const QString& name) {
  Shoot(window, name);
  window->close();
}

void Run(WindowTestWorld& world) {
  QDir().mkpath(outputDir);
  for (const QString& old : QDir(outputDir).entryList({QStringLiteral("*.png")})) {
    QFile::remove(outputDir + QLatin1Char('/') + old);
  }

  // Every box: shown for a moment as the user would see it, photographed, written down.
  world.Dialogs().SetOnRequest([](const ui::ScriptedDialogService::Request& request) {
    if (request.kind != ui::ScriptedDialogService::Kind::Message &&
        request.kind != ui::ScriptedDialogService::Kind::Question) {
      return;
    }
    boxTexts << (request.title + QStringLiteral(" | ") + request.text);
    // A box asked for by a transfer worker is only written down: widgets live on the GUI thread.
    if (QThread::currentThread() != qApp->thread()) return;
    QMessageBox box(request.kind == ui::ScriptedDialogService::Kind::Question
                        ? QMessageBox::Question
                        : QMessageBox::Information,
                    request.title, request.text,
                    request.kind == ui::ScriptedDialogService::Kind::Question
                        ? QMessageBox::Yes | QMessageBox::No
                        : QMessageBox::Ok);
    box.show();
    Shoot(&box, QStringLiteral("box"));
  });

  {
    ui::LoginWindow login(world.Client());
    login.show();
    Shoot(&login, QStringLiteral("login"));
  }

  ui::MainWindow* main = testutil::OpenLoadedWindow(world);
  main->move(50, 50);
  main->activateWindow();
  Shoot(main, QStringLiteral("disk"), true);
  auto& hooks = main->Hooks();
  auto& disk = main->Disk();

  // New folder, saved: the toast that follows.
  WithOpenedWindow(main, "new-folder", [&] { hooks.OpenNewFolderWindow(); }, [](QWidget* window) {
    Shoot(window, QStringLiteral("new-folder"));
    if (QAbstractButton* save = Button(window, "按钮_保存")) save->click();
  });
  QTest::qWait(800);
  Shoot(main, QStringLiteral("toast-after-create"), true);

  struct RowWindow {
    const char* name;
    const char* row;
    std::function<void(int)> ui::WindowHooks::*hook;
  };
  const RowWindow rowWindows[] = {
      {"edit-folder", "我的文档", &ui::WindowHooks::OpenEditFolderWindow},
      {"folder-password", "照片", &ui::WindowHooks::OpenFolderPasswordWindow},
      {"edit-file", "欢迎使用.txt", &ui::WindowHooks::OpenEditFileWindow},
      {"file-password", "加密资料.rar", &ui::WindowHooks::OpenFilePasswordWindow},
  };
  for (const RowWindow& entry : rowWindows) {
    const int row = testutil::RowNamed(disk, entry.row);
    disk.SetContextRow(row);
    WithOpenedWindow(main, "row-window", [&] { (hooks.*entry.hook)(row); }, [&](QWidget* window) {
      QTest::qWait(600);  // the window's own request
      ShootAndClose(window, QString::fromUtf8(entry.name));
    });
  }
  {
    const int row = testutil::RowNamed(disk, "欢迎使用.txt");
    disk.SetContextRow(row);
    WithOpenedWindow(main, "share-link", [&] { hooks.OpenShareLinkWindow(row); }, [&](QWidget* window) {
      QTest::qWait(600);
      ShootAndClose(window, QStringLiteral("share-link"));
    });
    WithOpenedWindow(main, "move", [&] { hooks.OpenMoveFileWindow(); }, [&](QWidget* window) {
      QTest::qWait(800);
      ShootAndClose(window, QStringLiteral("move"));
    });
  }

  // The upload window with a normal file and an empty one dropped on it.
  const QString scratch = outputDir + QStringLiteral("/scratch");
  QDir().mkpath(scratch);
  {
    QFile normal(scratch + QStringLiteral("/照片备份.txt"));
    normal.open(QIODevice::WriteOnly);
    normal.write(QByteArray(300000, 'x'));
    QFile empty(scratch + QStringLiteral("/空文件.txt"));
    empty.open(QIODevice::WriteOnly);
  }
  WithOpenedWindow(
      main, "upload",
      [&] {
        hooks.OpenUploadWindow();
      },
      [&](QWidget* window) {
        hooks.AddDroppedFiles(core::Utf8ToGbk(
            (scratch + QStringLiteral("/照片备份.txt\r\n") + scratch + QStringLiteral("/空文件.txt"))
                .toStdString()));
        QTest::qWait(500);
        Shoot(window, QStringLiteral("upload"));
        if (QAbstractButton* start = Button(window, "按钮_开始上传")) start->click();
        QTest::qWait(1500);
        ShootAndClose(window, QStringLiteral("upload-after"));
      });

  // A folder dropped on the upload window with a link that leads out of it: the box names it.
  {
    const QString tree = scratch + QStringLiteral("/项目");
    QDir().mkpath(tree + QStringLiteral("/子文件夹"));
    QFile plan(tree + QStringLiteral("/计划.txt"));
    plan.open(QIODevice::WriteOnly);
    plan.write("plan");
    plan.close();
    QFile::link(QStringLiteral("/etc/hostname"), tree + QStringLiteral("/子文件夹/密钥"));
  }
  WithOpenedWindow(
      main, "upload-folder", [&] { hooks.OpenUploadWindow(); },
      [&](QWidget* window) {
        hooks.AddDroppedFiles(core::Utf8ToGbk((scratch + QStringLiteral("/项目")).toStdString()));
        QTest::qWait(1500);
        ShootAndClose(window, QStringLiteral("upload-folder"));
      });

  // "下载文件夹" where a file stands in the place of a folder of the tree.
  {
    world.Client().Switches().UseFixedDownloadDir = true;
    const QString fixed = outputDir + QStringLiteral("/dl/");
    main->TransferEvents().SetFixedDownloadDir(core::Utf8ToGbk(fixed.toStdString()));
    QDir().mkpath(fixed + QStringLiteral("我的文档"));
    QFile blocker(fixed + QStringLiteral("我的文档/2024"));
    blocker.open(QIODevice::WriteOnly);
    blocker.write("mine");
    blocker.close();
    const int row = testutil::RowNamed(disk, "我的文档");
    testutil::SelectOnly(*main, row);
    disk.SetContextRow(row);
    main->Menus().Choose(QStringLiteral("网盘菜单"), QStringLiteral("下载文件夹"));
    QTest::qWait(3000);
    Shoot(main, QStringLiteral("download-folder-blocked"), true);
    main->Downloads().Clear();
    world.Client().Switches().UseFixedDownloadDir = false;
  }

  // The new-task window with share messages as people paste them.
  const std::string big = world.Emulator().ShareUrlOfFile("48100005");
  const std::string locked = world.Emulator().ShareUrlOfFile("48100009");
  const QString pasted = QStringLiteral("给你分享几个文件：\r\n") + QString::fromStdString(big) +
                         QStringLiteral(" \r\n大文件 ") + QString::fromStdString(big) +
                         QStringLiteral("\r\n") + QString::fromStdString(locked) +
                         QStringLiteral(" 密码:8888\r\n") + QString::fromStdString(locked) +
                         QStringLiteral("0000 密码:\r\n");
  QGuiApplication::clipboard()->setText(pasted);
  WithOpenedWindow(main, "new-task", [&] { hooks.OpenNewTaskWindow(); }, [&](QWidget* window) {
    Shoot(window, QStringLiteral("new-task"));
    if (QAbstractButton* parse = Button(window, "按钮_解析")) parse->click();
    QTest::qWait(3000);
    Shoot(window, QStringLiteral("new-task-parsed"));
    if (QAbstractButton* add = Button(window, "按钮_加入下载列表")) add->click();
    QTest::qWait(300);
    if (window->isVisible()) window->close();
  });

  // The download list while a file comes in slowly, then after a stop.
  devserver::Fault slow;
  slow.dripBytesPerSecond = 3 * 1024 * 1024;
  world.Emulator().SetFault("/", slow, devserver::Host::kDownload);
  main->选择夹_网盘->SetCurrentIndex(1);
  Shoot(main, QStringLiteral("downloads"), true);
  // Ahead of the pasted rows: the big file of the disk, which comes in slowly.
  main->Downloads().Reset([&] {
    auto items = main->Downloads().Items();
    const std::string saveDir = (outputDir + QStringLiteral("/dl/")).toStdString();
    items.insert(items.begin(), transfer::WaitingDownload(core::Utf8ToGbk("大文件测试.zip"),
                                                          "1.0 G", big, "", saveDir, ""));
    // A share that no longer resolves, first in the queue.
    items.insert(items.begin(), transfer::WaitingDownload(core::Utf8ToGbk("失效的分享.zip"),
                                                          "1.2 M", locked + "0000", "", saveDir, ""));
    return items;
  }());
  main->Downloads().Renumber();
  main->Downloader().StartDownloads();
  QTest::qWait(4000);
  Shoot(main, QStringLiteral("downloads-running"), true);
  main->Downloader().StopDownloads();
  QTest::qWait(1500);
  Shoot(main, QStringLiteral("downloads-stopped"), true);
  main->选择夹_网盘->SetCurrentIndex(2);
  Shoot(main, QStringLiteral("completed"), true);
  main->选择夹_网盘->SetCurrentIndex(3);
  Shoot(main, QStringLiteral("settings"), true);
  main->resize(1000, 700);
  main->选择夹_网盘->SetCurrentIndex(0);
  Shoot(main, QStringLiteral("disk-wide"), true);
  main->按钮_详细信息视图->click();
  QTest::qWait(300);
  Shoot(main, QStringLiteral("disk-details"), true);
  main->按钮_图标视图->click();

  QFile boxes(outputDir + QStringLiteral("/boxes.txt"));
  if (boxes.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    QTextStream out(&boxes);
    for (const QString& text : boxTexts) out << text << "\n----\n";
  }
  QDir(scratch).removeRecursively();
  QDir(outputDir + QStringLiteral("/dl")).removeRecursively();
}

}  // namespace
}  // namespace qitong

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_gallery OUTPUT_DIR\n");
    return 2;
  }
  qitong::testutil::PrepareWindowTestProcess();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // QITONG_GALLERY_FONT_PT: a larger font; QITONG_GALLERY_THEME=dark: Fusion with dark colours,
  // as a dark desktop theme gives them.
  const int points = qEnvironmentVariableIntValue("QITONG_GALLERY_FONT_PT");
  QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), points > 0 ? points : 9));
  if (qgetenv("QITONG_GALLERY_THEME") == "dark") {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::AlternateBase, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
    dark.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x48));
    dark.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
    dark.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x6f, 0xb8));
    dark.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    dark.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    QApplication::setPalette(dark);
  }
  qitong::ui::InstallWindowBehaviour();
  qitong::ui::InstallQtChineseTexts(&app);
  qitong::outputDir = QString::fromLocal8Bit(argv[1]);
  {
    qitong::testutil::WindowTestWorld world;
    if (!world.Started()) {
      std::fprintf(stderr, "the emulator did not start\n");
      return 1;
    }
    qitong::Run(world);
  }
  return 0;
}
