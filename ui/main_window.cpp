// MainWindow: creation, layout, first activation, tray, close and destruction, window services.
#include "ui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QKeySequence>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

#include "transfer/format_size.h"
#include "transfer/saved_lists.h"
#include "ui/background_work.h"
#include "ui/desktop_notices.h"
#include "ui/disk_browser.h"
#include "ui/drop_target.h"
#include "ui/icons.h"
#include "ui/list_autosave.h"
#include "ui/program_windows.h"
#include "ui/status_parts.h"
#include "ui/system_tray.h"
#include "ui/tab_control.h"
#include "ui/text_codec.h"
#include "ui/toast.h"
#include "ui/transfer_list_proxy.h"
#include "ui/window_extensions.h"
#include "ui/window_geometry.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

MainWindow* theMainWindow = nullptr;

constexpr int kCreatedLeft = 50;
constexpr int kCreatedTop = 50;
constexpr int kCreatedWidth = 666;
constexpr int kCreatedHeight = 479;

}  // namespace

MainWindow::MainWindow(api::Client& client, QWidget* parent)
    : QWidget(parent),
      client_(client),
      downloads_(transfer::DownloadListName()),
      completed_(transfer::CompletedListName()),
      transferEvents_(this) {
  theMainWindow = this;
  // 序号 counts the rows as they stand: a row that leaves leaves no gap.
  downloads_.KeepNumbered(true);
  completed_.KeepNumbered(true);
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("栖桐云盘 v2.4"));
  setWindowIcon(ui::AppIcon());
  downloader_ = std::make_unique<transfer::DownloadService>(downloads_, completed_, transferEvents_,
                                                            client_.Switches());
  listSaver_ = new ListAutoSave(downloads_, completed_, this);

  CreateControls();
  编辑框_账号->setText(QStringLiteral("用户：") + ToQString(client_.User()));
  disk_ = new DiskBrowser(*this, *工具条_文件路径, *超级列表框_网盘目录);
  connect(拖放对象1, &DropTarget::FilesDropped, disk_, &DiskBrowser::AddDroppedFiles);
  ConnectTransferEvents();
  InstallOwnMenuHandlers();

  tray_ = new SystemTray(menus_, this, this);
  tray_->SetUser(ToQString(client_.User()));
  connect(tray_, &SystemTray::Activated, this, &MainWindow::ShowMainWindow);
  tray_->Show();
  new DesktopNotices(*this);

  ExtendMainWindow(*this);

  // The tabs from the keyboard, as in a browser: Ctrl+Tab and Ctrl+PageDown to the next one,
  // Ctrl+Shift+Tab and Ctrl+PageUp to the one before, round the ends.
  const auto step = [this](int by) {
    const int count = 选择夹_网盘->Count();
    if (count > 0) 选择夹_网盘->SetCurrentIndex((选择夹_网盘->CurrentIndex() + by + count) % count);
  };
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab),
                                   QKeySequence(Qt::CTRL | Qt::Key_PageDown)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(1); });
  }
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                   QKeySequence(Qt::CTRL | Qt::Key_PageUp)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(-1); });
  }

  // The outer rectangle is set again when the window is first shown and its frame is known.
  move(kCreatedLeft, kCreatedTop);
  resize(kCreatedWidth, kCreatedHeight);
}

MainWindow::~MainWindow() {
  transferEvents_.SetClosing(true);
  // The saver watches the lists, which are members and go before the child objects do.
  delete listSaver_;
  listSaver_ = nullptr;
  // The download worker ends before the lists and the interface it uses; waiting here only
  // happens when the window was deleted without Destroy().
  downloader_.reset();
  // The models watch the lists, which are members and go before the child objects do.
  delete downloadsModel_;
  downloadsModel_ = nullptr;
  delete completedModel_;
  completedModel_ = nullptr;
  if (theMainWindow == this) theMainWindow = nullptr;
}

MainWindow* MainWindow::Instance() { return theMainWindow; }

void MainWindow::ConnectTransferEvents() {
  connect(&transferEvents_, &GuiTransferEvents::RunStateSignal, this,
          [this](int state) { ShowDownloadRunState(static_cast<transfer::RunState>(state)); });
  connect(&transferEvents_, &GuiTransferEvents::DownloadStarted, this,
          [this](const QString& fileName, qint64 received, qint64 total, const QString& sizeText) {
            // The figures of the file before are gone: the new file's own until its first
            // refresh.
            状态条_下载信息->SetPartText(0, QStringLiteral("正在下载"));
            状态条_下载信息->SetPartText(1, fileName);
            状态条_下载信息->SetPartText(
                2, ToQString(transfer::FormatSize(received)) + "/" + sizeText);
            状态条_下载信息->SetPartTip(2, QString::number(received) + "/" + QString::number(total));
            状态条_下载信息->SetPartText(3, ToQString(transfer::SpeedText(0)));
          });
  connect(&transferEvents_, &GuiTransferEvents::DownloadProgress, this,
          &MainWindow::ShowDownloadProgress);
  // A failure reads as one where the run shows its state: the figures stay those the file had.
  connect(&transferEvents_, &GuiTransferEvents::DownloadFailed, this,
          [this](const QString& fileName, const QString& reason) {
            ++failuresThisRun_;
            状态条_下载信息->SetPartText(0, QStringLiteral("失败"));
            状态条_下载信息->SetPartTip(0, reason);
            状态条_下载信息->SetPartText(1, fileName);
            状态条_下载信息->SetPartTip(1, fileName + QStringLiteral("：") + reason);
            状态条_下载信息->SetPartText(3, ToQString(transfer::SpeedText(0)));
          });
  connect(&transferEvents_, &GuiTransferEvents::FixedDownloadDirChanged, 编辑框_固定下载储存位置,
          &QLineEdit::setText);
  connect(编辑框_固定下载储存位置, &QLineEdit::textChanged, this, [this](const QString& text) {
    transferEvents_.RememberFixedDownloadDir(FromQString(text));
  });
  // The tab captions count the rows the lists show.
  const auto countRows = [this](int page, const QString& word, QAbstractItemModel* model) {
    const auto show = [this, page, word, model] { SetTabCount(page, word, model->rowCount()); };
    connect(model, &QAbstractItemModel::rowsInserted, this, show);
    connect(model, &QAbstractItemModel::rowsRemoved, this, show);
    connect(model, &QAbstractItemModel::modelReset, this, show);
  };
  countRows(1, QStringLiteral("下载列表"), downloadsModel_);
  // The run's own count of finished files, and what waits while no run goes.
  // Told by the worker before it tells the run's end, so counted before that is shown.
  connect(&transferEvents_, &GuiTransferEvents::DownloadFinished, this, [this] { ++doneThisRun_; });
  for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(downloadsModel_, changed, this, [this] { ShowWaitingCount(); });
  }
  connect(downloadsModel_, &QAbstractItemModel::modelReset, this, [this] { ShowWaitingCount(); });
  countRows(2, QStringLiteral("下载完成"), completedModel_);
}

void MainWindow::ShowDownloadRunState(transfer::RunState state) {
  switch (state) {
    case transfer::RunState::kRunning:
      failuresThisRun_ = 0;
      doneThisRun_ = 0;
      状态条_下载信息->SetPartTip(0, QString());
      startEnabled_ = false;
      stopEnabled_ = true;
      break;
    case transfer::RunState::kStopping:
      startEnabled_ = false;
      stopEnabled_ = false;
      状态条_下载信息->SetPartText(3, ToQString(transfer::SpeedText(0)));  // nothing moves any more
      break;
    case transfer::RunState::kFinished:
    case transfer::RunState::kStopped:
      runEndShown_ = true;
      countAtRunEnd_ = downloads_.Count();
      // A run whose files did not all arrive never reads as complete.
      if (failuresThisRun_ > 0 && state == transfer::RunState::kFinished) {
        状态条_下载信息->SetPartText(0, QStringLiteral("失败"));
        状态条_下载信息->SetPartTip(0, QStringLiteral("%1 个任务失败").arg(failuresThisRun_));
      } else if (state == transfer::RunState::kFinished && doneThisRun_ > 0) {
        状态条_下载信息->SetPartText(0, QStringLiteral("%1 个文件已完成").arg(doneThisRun_));
      } else {
        状态条_下载信息->SetPartText(0, state == transfer::RunState::kFinished
                                            ? QStringLiteral("下载完成")
                                            : QStringLiteral("已停止"));
      }
      状态条_下载信息->SetPartText(3, ToQString(transfer::SpeedText(0)));
      startEnabled_ = true;
      stopEnabled_ = false;
      break;
  }
}

void MainWindow::ShowWaitingCount() {
  // While a run goes the run's own state stands there; a run's last word stays until the list
  // changes.
  if (!activated_ || downloader_->RunActive()) return;
  const int waiting = downloads_.Count();
  if (runEndShown_ && waiting == countAtRunEnd_) return;  // notices of the run, arriving late
  runEndShown_ = false;
  状态条_下载信息->SetPartText(
      0, waiting > 0 ? QStringLiteral("%1 个任务等待").arg(waiting) : QStringLiteral("没有任务"));
}

void MainWindow::ShowDownloadProgress(const QString&, qint64 total, qint64 received, qint64 speed,
                                      bool final) {
  // Received first, then the whole: "300 MB/1 GB" reads as how far the file has come.
  const bool known = total > 0;
  const QString totalText =
      known || final ? ToQString(transfer::FormatSize(total)) : QStringLiteral("未知");
  状态条_下载信息->SetPartText(2, ToQString(transfer::FormatSize(received)) + "/" + totalText);
  状态条_下载信息->SetPartTip(2, QString::number(received) + "/" + QString::number(total));
  状态条_下载信息->SetPartText(
      3, ToQString(transfer::SpeedText(final ? 0 : speed, total, received)));
}

void MainWindow::InstallOwnMenuHandlers() {
  menus_.SetHandler(kTrayMenu, QStringLiteral("打开云盘"), [this] { ShowMainWindow(); });
  menus_.SetHandler(kTrayMenu, QStringLiteral("退出云盘"), [this] { Destroy(); });
  menus_.SetHandler(kTrayMenu, QStringLiteral("新建任务"), [this] {
    ShowMainWindow();
    if (hooks_.OpenNewTaskWindow) hooks_.OpenNewTaskWindow();
  });
  // The download list's own commands; the list windows may replace these.
  menus_.SetHandler(kDownloadingMenu, QStringLiteral("新建任务"), [this] {
    if (hooks_.OpenNewTaskWindow) hooks_.OpenNewTaskWindow();
  });
  menus_.SetHandler(kDownloadingMenu, QStringLiteral("开始任务"),
                    [this] { downloader_->StartDownloads(); });
  menus_.SetHandler(kDownloadingMenu, QStringLiteral("停止任务"),
                    [this] { downloader_->StopDownloads(); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut(width(), height());
}

void MainWindow::LayOut(int width, int height) {
  setUpdatesEnabled(false);
  选择夹_网盘->setGeometry(0, 0, width + 3, height + 1);
  工具条_文件路径->setGeometry(0, 20, width, 20);
  超级列表框_网盘目录->setGeometry(0, 40, width, std::max(0, height - 40));
  // The transfer pages: the filter box on top, the list, and on the download page the status
  // bar at the bottom.
  constexpr int kStatusHeight = 20;
  编辑框_筛选下载列表->setGeometry(0, 20, width, 20);
  编辑框_筛选下载完成->setGeometry(0, 20, width, 20);
  状态条_下载信息->setGeometry(0, std::max(40, height - kStatusHeight), width, kStatusHeight);
  // The speed part holds the time left as well ("11.98 MB/s 剩余 1:25:30"): 40 pixels more
  // than the speed alone took, taken from the file name's part.
  状态条_下载信息->SetPartWidths({80, width - 390, 150, 140});
  for (QTableView* list : {超级列表框_下载列表, 超级列表框_下载完成}) {
    const int bottom = list == 超级列表框_下载列表 ? kStatusHeight : 0;
    list->setGeometry(0, 40, width, std::max(0, height - 40 - bottom));
    // The status column takes up to 160 pixels once the name has 160 of its own.
    const int status = std::clamp(width - 302 - 160, 0, 160);
    const int widths[] = {80, std::max(0, width - 302 - status), 100, 100, 0, 0, 0, 0, status};
    for (int column = 0; column < 9; ++column) list->setColumnWidth(column, widths[column]);
  }
  按钮_退出登录->move(width - 100, 按钮_退出登录->y());
  编辑框_账号->move(width - 120 - 编辑框_账号->width(), 编辑框_账号->y());
  分组框_下载设置->setGeometry(8, 分组框_下载设置->y(), std::max(0, width - 16),
                               分组框_下载设置->height());
  setUpdatesEnabled(true);
}

void MainWindow::showEvent(QShowEvent* event) {
  if (!activated_) {
    activated_ = true;
    FirstActivation();
    // A desktop that frames the window without moving it sends no event for it: the frame is
    // looked for a few times while the window settles.
    for (int delay : {50, 250, 1000, 2500}) {
      QTimer::singleShot(delay, this, &MainWindow::PlaceAgainWhenFramed);
    }
  }
  QWidget::showEvent(event);
}

// The window is shown at once: the root folder is loaded off the GUI thread and fills the list
// when it arrives (busy cursor meanwhile), instead of keeping the window hidden while the
// service answers. Settings and placement are local and are in place before the window first
// appears; the saved lists follow its first paint.
void MainWindow::FirstActivation() {
  disk_->GoToPathButton(0);

  transfer::DownloadSettings current;
  current.SmartKeExtension = 选择框_智能处理ke扩展名->isChecked();
  current.ResumeDownloads = 选择框_启动断点续载->isChecked();
  current.UseFixedDownloadDir = 选择框_固定下载储存位置->isChecked();
  current.Connections = 数值框_下载连接数->value();
  const transfer::DownloadSettings settings = transfer::LoadSettings(current, client_.Switches());
  数值框_下载连接数->setValue(settings.Connections);
  选择框_智能处理ke扩展名->setChecked(settings.SmartKeExtension);
  选择框_启动断点续载->setChecked(settings.ResumeDownloads);
  选择框_固定下载储存位置->setChecked(settings.UseFixedDownloadDir);
  编辑框_固定下载储存位置->setText(ToQString(settings.FixedDownloadDir));
  SetOuterGeometry(QRect(kCreatedLeft, kCreatedTop, kCreatedWidth, kCreatedHeight));
  QRect screenRect(0, 0, 1024, 768);
  if (QScreen* shown = screen()) screenRect = shown->geometry();
  ApplyPlacement(
      transfer::LoadWindowPlacement(Placement(), screenRect.width(), screenRect.height()));

  // The saved lists come in right after the window's first paint (or a moment after the
  // activation, for a window that is not painted): tens of thousands of rows take tens of
  // milliseconds to decode, which the user would otherwise wait for in front of no window.
  listsPending_ = true;
  QTimer::singleShot(kListLoadFallbackMs, this, &MainWindow::LoadSavedLists);
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) PlaceAgainWhenFramed();
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::Paint && listsPending_ && !listLoadPosted_) {
    listLoadPosted_ = true;
    // Queued, so that the paint reaches the screen first.
    QTimer::singleShot(0, this, &MainWindow::LoadSavedLists);
  }
  return handled;
}

void MainWindow::LoadSavedLists() {
  if (!listsPending_) return;
  listsPending_ = false;
  transfer::LoadList(downloads_);
  transfer::LoadList(completed_);
  listsLoaded_ = true;
  // Watching starts after the load, which would only write back what was just read.
  listSaver_->Start();
  ShowWaitingCount();
  选择夹_网盘->setUpdatesEnabled(false);
  SetTabCount(1, QStringLiteral("下载列表"), downloads_.Count());
  SetTabCount(2, QStringLiteral("下载完成"), completed_.Count());
  选择夹_网盘->setUpdatesEnabled(true);
  emit FirstActivationDone();
}

void MainWindow::ApplyPlacement(const transfer::PlacementAction& action) {
  switch (action.kind) {
    case transfer::PlacementAction::kKeep:
      break;
    case transfer::PlacementAction::kMaximise:
      setWindowState(windowState() | Qt::WindowMaximized);
      break;
    case transfer::PlacementAction::kMove:
      SetOuterGeometry(
          QRect(action.rect.Left, action.rect.Top, action.rect.Width, action.rect.Height));
      break;
  }
}

void MainWindow::SetOuterGeometry(const QRect& outer) {
  wantedOuter_ = outer;
  PlaceOuter();
  // Until the desktop has framed the window the place is kept in mind: a frame that arrives
  // later re-places the window once (see event()). A desktop without frames never sends one.
  if (!forgetTimerArmed_) {
    forgetTimerArmed_ = true;
    QTimer::singleShot(5000, this, [this] { wantedOuter_.reset(); });
  }
}

void MainWindow::PlaceOuter() {
  if (!wantedOuter_ || isMaximized() || isMinimized() || isFullScreen()) return;
  // The frame the desktop draws is known once the window exists on the screen (a window
  // manager adds it after mapping; until then the client area takes the whole size).
  QMargins frame;
  if (QWindow* handle = windowHandle()) frame = handle->frameMargins();
  placedFrame_ = frame;
  QRect outer = *wantedOuter_;
  QScreen* target = QGuiApplication::screenAt(outer.center());
  if (target == nullptr) target = screen();
  if (target == nullptr) target = QGuiApplication::primaryScreen();
  if (target != nullptr) {
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    outer = FitIntoArea(outer, target->availableGeometry(), minimumSize() + frameSize);
  }
  // The client rectangle is set, not a frame position and a client size: a position given
  // for the frame before the frame exists is taken by some desktops for the client's.
  setGeometry(outer.marginsRemoved(frame));
  if (isVisible() && !frame.isNull()) wantedOuter_.reset();
}

void MainWindow::PlaceAgainWhenFramed() {
  if (!wantedOuter_ || !isVisible()) return;
  QWindow* handle = windowHandle();
  if (handle != nullptr && handle->frameMargins() != placedFrame_) PlaceOuter();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && 按钮_个人中心 != nullptr) FitSettingsToText();
}


transfer::WindowPlacement MainWindow::Placement() const {
  const QRect outer = frameGeometry();
  transfer::WindowPlacement placement;
  placement.Left = outer.x();
  placement.Top = outer.y();
  placement.Width = outer.width();
  placement.Height = outer.height();
  placement.State = isMinimized() ? 2 : (isMaximized() ? 3 : 0);
  return placement;
}

void MainWindow::ShowToast(int x, int y, const QString& text) {
  if (x == 0 && y == 0) {
    const QRect outer = frameGeometry();
    x = outer.x() + outer.width() / 2 - 100;
    y = outer.y() + outer.height() / 2 + 100;
  }
  气球提示框1->ShowAt(QPoint(x, y), text);
}

void MainWindow::SetTabCount(int page, const QString& word, int count) {
  if (page < 0 || page >= 选择夹_网盘->Count()) return;
  选择夹_网盘->setUpdatesEnabled(false);
  选择夹_网盘->SetTabText(page, word + QString::number(count));
  选择夹_网盘->setUpdatesEnabled(true);
}

void MainWindow::ShowMainWindow() {
  if (isHidden()) show();
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (destroying_) {
    event->accept();
    return;
  }
  event->ignore();
  // Without a tray a hidden window could never be shown again and the program would linger
  // unseen: closing then ends it as "退出云盘" does.
  if (SystemTray::Available()) {
    hide();
    if (DesktopNotices* notices = DesktopNotices::Instance()) notices->HiddenToTray();
  } else {
    Destroy();
  }
}

void MainWindow::Destroy() {
  if (destroying_) return;
  destroying_ = true;
  disk_->Stop();
  ShowMainWindow();
  transferEvents_.SetClosing(true);
  downloader_->StopDownloads();
  FinishDestroyWhenIdle();
}

void MainWindow::FinishDestroyWhenIdle() {
  // The worker may be waiting for this thread (a message box asked before closing began): the
  // event loop serves it while the check comes back every few milliseconds.
  if (downloader_->RunActive() || disk_->QueueingDownloads()) {
    QTimer::singleShot(10, this, &MainWindow::FinishDestroyWhenIdle);
    return;
  }
  SaveOnDestruction();
  emit Destroying();
  hide();
  deleteLater();
}

void MainWindow::SaveOnDestruction() {
  SaveSettingsNow();
  listSaver_->Stop();
  // Lists that were never loaded are as their files hold them: saving them would empty those.
  if (listsLoaded_) listSaver_->SaveNow();
}

void MainWindow::SaveSettingsNow() {
  transfer::SaveSettings(
      transfer::CurrentSettings(client_.Switches(), FromQString(编辑框_固定下载储存位置->text())),
      Placement());
}

void MainWindow::Logout() {
  if (loggingOut_ || destroying_) return;
  loggingOut_ = true;
  disk_->Stop();  // the listing under way ends before the session does
  按钮_退出登录->setEnabled(false);
  BeginBusy(this);
  api::Client* client = &client_;
  RunInBackground(
      this, [client] { client->Logout(); },
      [this] {
        EndBusy(this);
        OpenLoginWindow(client_);
        Destroy();
      });
}

}  // namespace qitong::ui
