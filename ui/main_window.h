// MainWindow: the window "栖桐云盘 v2.4" with its four pages, its layout, the tray, the first
// activation, and the saving of settings and lists (as rows change, and when it is destroyed).
// The transfer services' events are shown here: the status bar, the commands, the tab counts.
#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "api/client.h"
#include "transfer/download_service.h"
#include "transfer/download_settings.h"
#include "transfer/item_list.h"
#include "ui/gui_transfer_events.h"
#include "ui/item_list_model.h"
#include "ui/menu_dispatcher.h"
#include "ui/window_hooks.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeView;

namespace qitong::ui {

class DiskBrowser;
class DropTarget;
class ListAutoSave;
class StatusParts;
class SystemTray;
class TabControl;
class Toast;
class TransferListProxy;

// Every control is a member named as the control and carries that name as its objectName.
// GUI thread only, except where a member says otherwise. At most one main window exists at a
// time (Instance()); it is created at (50, 50) with the outer size 666 x 479.
//
// Life: the first time it is shown it loads the settings, the window placement and both transfer
// lists and starts loading the root folder. From then on both lists are saved shortly after rows
// are added, finished or removed (ListSaver()), so a crash keeps the queue. Closing it only hides
// it to the tray (without a tray closing it is "退出云盘"). Destroy() ("退出云盘", logout) stops
// the download worker, restores the window and, once the worker and any queueing of downloads
// have ended (the event loop goes on meanwhile), saves settings, placement and both lists and
// deletes the window.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // The window works with the session of `client`, which must outlive it.
  explicit MainWindow(api::Client& client, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The main window that exists, or nullptr.
  static MainWindow* Instance();

  // --- Controls ---
  TabControl* 选择夹_网盘;
  // Page 0 "我的网盘".
  QToolBar* 工具条_文件路径;
  QListWidget* 超级列表框_网盘目录;
  // The details view of the disk list, over the same place as the icon view (one of the two is
  // shown), and the two buttons at the end of the path bar that choose between them.
  QTreeView* 超级列表框_网盘详细信息;
  QToolButton* 按钮_图标视图;
  QToolButton* 按钮_详细信息视图;
  Toast* 气球提示框1;
  DropTarget* 拖放对象1;
  // Page 1 "下载列表". The status bar lies at the bottom of the page, under the list.
  StatusParts* 状态条_下载信息;
  QTableView* 超级列表框_下载列表;
  QLineEdit* 编辑框_筛选下载列表;  // shows only the rows whose file name holds its text
  // Page 2 "下载完成".
  QTableView* 超级列表框_下载完成;
  QLineEdit* 编辑框_筛选下载完成;
  // Page 3 "设置".
  QPushButton* 按钮_个人中心 = nullptr;
  QPushButton* 按钮_回收站;
  QPushButton* 按钮_获取最新版本;
  QPushButton* 按钮_退出登录;
  QLineEdit* 编辑框_账号;
  QGroupBox* 分组框_下载设置;
  QCheckBox* 选择框_智能处理ke扩展名;
  QCheckBox* 选择框_启动断点续载;
  QCheckBox* 选择框_固定下载储存位置;
  QLineEdit* 编辑框_固定下载储存位置;
  QPushButton* 按钮_选择固定下载储存位置;
  QLabel* 标签_下载连接数;
  QSpinBox* 数值框_下载连接数;  // connections per file, 1 to 16

  // --- Window services ---
  // A toast at (x, y); (0, 0) places it at left + width / 2 - 100, top + height / 2 + 100 of
  // the window's outer rectangle.
  void ShowToast(int x, int y, const QString& text);
  // Caption of page 1 or 2: word followed by the count.
  void SetTabCount(int page, const QString& word, int count);
  // Visible if hidden, then restored if minimised, and brought forward.
  void ShowMainWindow();

  // "退出云盘": stops the work, then saves and destroys the window (both happen from the event
  // loop, once the work has ended). Does nothing the second time.
  void Destroy();
  // "退出登录": the logout request off the GUI thread, then the login window opens and this
  // window is destroyed.
  void Logout();

  // --- Parts for the other windows ---
  api::Client& Client() { return client_; }
  DiskBrowser& Disk() { return *disk_; }
  transfer::DownloadList& Downloads() { return downloads_; }
  transfer::DownloadList& Completed() { return completed_; }
  DownloadListModel& DownloadsModel() { return *downloadsModel_; }
  DownloadListModel& CompletedModel() { return *completedModel_; }
  transfer::DownloadService& Downloader() { return *downloader_; }
  GuiTransferEvents& TransferEvents() { return transferEvents_; }
  // Whether "开始任务" and "停止任务" make sense now, as the download worker last said.
  bool StartCommandEnabled() const { return startEnabled_; }
  bool StopCommandEnabled() const { return stopEnabled_; }
  MenuDispatcher& Menus() { return menus_; }
  WindowHooks& Hooks() { return hooks_; }
  SystemTray& Tray() { return *tray_; }
  // The saving of both lists as rows change (watching from the first activation on).
  ListAutoSave& ListSaver() { return *listSaver_; }

  // True once the first activation has run.
  bool Activated() const { return activated_; }
  // True once the saved lists are in the window (just after its first paint).
  bool ListsLoaded() const { return listsLoaded_; }
  // The outer rectangle and state as the configuration file keeps them.
  transfer::WindowPlacement Placement() const;

 signals:
  // The first activation has loaded settings and, just after the first paint, the lists (the
  // root folder may still be loading).
  void FirstActivationDone();
  // The window is about to be deleted, after saving.
  void Destroying();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateControls();
  void CreateDiskPage(QWidget* page);
  void CreateDownloadPages(QWidget* downloadPage, QWidget* completedPage);
  void CreateSettingsPage(QWidget* page);
  void ConnectTransferEvents();
  void ShowDownloadRunState(transfer::RunState state);
  void ShowDownloadProgress(const QString& fileName, qint64 total, qint64 received, qint64 speed,
                            bool final);
  // Pops up the list's menu at its current row (Shift+F10, the menu key).
  void PopupListMenuFromKeyboard(QTableView* view, const QString& menu);
  void InstallOwnMenuHandlers();
  void LayOut(int width, int height);
  void FirstActivation();
  // "N 个任务等待" or "没有任务" in the status bar while no run goes.
  void ShowWaitingCount();
  void LoadSavedLists();
  void ApplyPlacement(const transfer::PlacementAction& action);
  // Places the window so that its outer rectangle, frame included, is `outer` fitted to the
  // work area of the screen it is on; placed again once when the desktop's frame arrives.
  void SetOuterGeometry(const QRect& outer);
  void PlaceOuter();
  void PlaceAgainWhenFramed();
  void SaveSettingsNow();
  // Destroy()'s second half: waits (from the event loop) until the work has ended, then saves
  // and deletes the window.
  void FinishDestroyWhenIdle();
  void SaveOnDestruction();
  // Settings page handlers.
  void OnSettingBoxClicked(QCheckBox* box);
  // Widens the settings page's controls to their texts (a larger font) and moves the fields.
  void FitSettingsToText();
  void OnFixedDirBoxClicked();
  void OnChooseFixedDir();
  // Checks the location typed into 编辑框_固定下载储存位置: an absolute path that is no file.
  void OnFixedDirTyped();

  api::Client& client_;
  transfer::DownloadList downloads_;
  transfer::DownloadList completed_;
  GuiTransferEvents transferEvents_;
  std::unique_ptr<transfer::DownloadService> downloader_;
  MenuDispatcher menus_;
  WindowHooks hooks_;
  DownloadListModel* downloadsModel_ = nullptr;
  DownloadListModel* completedModel_ = nullptr;
  TransferListProxy* downloadsView_ = nullptr;
  TransferListProxy* completedView_ = nullptr;
  DiskBrowser* disk_ = nullptr;
  SystemTray* tray_ = nullptr;
  ListAutoSave* listSaver_ = nullptr;
  bool activated_ = false;
  // Downloads of the present run that failed (the status bar then never says "下载完成").
  int failuresThisRun_ = 0;
  // Files of the present run that arrived whole.
  int doneThisRun_ = 0;
  // The status bar shows how the last run ended, with this many rows left then.
  bool runEndShown_ = false;
  int countAtRunEnd_ = 0;
  // The last text of 编辑框_固定下载储存位置 that was set by the program or passed the check.
  QString acceptedFixedDir_;
  // The outer rectangle the window is to take while the desktop's frame is not yet known, and
  // the frame it was last placed with.
  std::optional<QRect> wantedOuter_;
  QMargins placedFrame_;
  bool forgetTimerArmed_ = false;
  bool listsPending_ = false;
  bool listLoadPosted_ = false;
  bool listsLoaded_ = false;
  // A window that is not painted (hidden to the tray at once) gets its lists after this.
  static constexpr int kListLoadFallbackMs = 300;
  bool destroying_ = false;
  bool loggingOut_ = false;
  bool startEnabled_ = true;
  bool stopEnabled_ = false;
};

}  // namespace qitong::ui
