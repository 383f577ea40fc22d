// DiskBrowser: the page "我的网盘" at work: the disk list 超级列表框_网盘目录, the path bar
// 工具条_文件路径, and the commands of the menu "网盘菜单".
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/load_folder.h"
#include "net/abort_token.h"
#include "transfer/download_queue.h"
#include "ui/background_work.h"

class QAbstractItemView;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QModelIndex;
class QProgressDialog;
class QToolBar;
class QToolButton;
class QTreeView;

namespace qitong::ui {

class DiskDetailsModel;
class DiskDetailsSorter;
class MainWindow;

// The browser owns no widgets; the main window does. Everything here runs on the GUI thread.
//
// Views. The disk list has two views over the same place, and both always hold the rows: the
// icon view 超级列表框_网盘目录 (the default) and the details view 超级列表框_网盘详细信息,
// whose columns 名称, 大小, 时间 and 备注 sort by a click on their header, folders first; until
// one is clicked the rows stand in listing order. The buttons 按钮_图标视图 and 按钮_详细信息视图
// at the end of the path bar choose the view shown; the selection goes along, and the choice is
// kept in the configuration file (section "界面", key "网盘视图": "详细信息" or "图标"), where
// the next main window takes it from. Row indexes (RowAt, SelectedRows, the context row) are
// those of the listing order in either view, whatever order the details view shows.
//
// Keys, in the view shown while it takes input: Enter does what a double click does, Backspace
// and Alt+Up go to the folder above (GoUp), F5 refreshes, Delete is "删除文件" on the selected
// rows (with its question), Ctrl+A selects every row, Shift+F10 and the menu key pop up
// "网盘菜单" at the current row as a right click there does.
//
// Operations. A folder load, a delete and the refresh after it are one operation each; their
// requests run off the GUI thread while the window keeps painting and shows the busy cursor.
// Operations never overlap: one that is asked for while another runs (a window's refresh, the
// upload worker's refresh at the end of a pass, a delete chosen during a listing) waits and runs
// after it, and several refreshes waiting are one. While a delete runs, the list and the path bar
// take no input.
//
// Listings. A folder load empties the list, moves the path bar to the folder at once and shows
// the rows as they become final (api::ReadFolderProgressive): the folders in page order, then
// the files page by page; rows are only ever added at the end. Meanwhile a loading indicator
// stands in the list and the list and the path bar take input: the right-click menu works on the
// rows shown, and going elsewhere (a double click on a folder, a path button other than the last,
// a logout) stops the listing under way: its requests end at once and none of its rows reaches
// the list after that. Clicking the last path button during a listing is a refresh: it waits.
// The listing sound plays when the last row is in.
//
// A listing that the service refuses part-way (a file page answered with "zt" 0: the session
// ended, or the folder is gone) is not shown as the folder's content: the list, the path bar and
// the current folder go back to the last folder shown complete (selection and scroll position
// included), and the service's message is shown in a box.
// A short listing for any other reason (no answer, not JSON) is shown as it came.
class DiskBrowser : public QObject {
  Q_OBJECT
 public:
  DiskBrowser(MainWindow& window, QToolBar& pathBar, QListWidget& list);
  ~DiskBrowser() override;

  // The rows of the disk list as the last load gave them (title, icon, ID).
  int RowCount() const;
  std::optional<api::DiskRow> RowAt(int row) const;
  // Indexes of the selected rows, from the top down.
  std::vector<int> SelectedRows() const;
  // The currently selected row: the current row when it is selected, else the first selected
  // row; -1 when none is selected.
  int SelectedRow() const;

  // The path bar: one button per folder from the root; the title is the folder name and the
  // tooltip the folder ID (what the browser reads back).
  int PathButtonCount() const;
  QAction* PathButton(int index) const;
  QString PathButtonTitle(int index) const;
  std::string PathButtonFolderId(int index) const;

  // Shows the folder of path button `index` and removes every button behind it. With the last
  // index this is the refresh of the current folder. While an operation runs, a refresh waits
  // for it and other indexes are ignored.
  void GoToPathButton(int index);
  // GoToPathButton of the last button (the refresh the folder and file windows ask for).
  void Refresh();
  // Double click: enters the folder of the selected row and appends its path button; a file
  // row or no selection does nothing.
  void EnterSelectedFolder();

  // True while the details view is the one shown.
  bool DetailsShown() const { return detailsShown_; }
  // Shows the details view (true) or the icon view and keeps the choice (see Views).
  void ShowDetails(bool details);
  // The view shown: 超级列表框_网盘目录 or 超级列表框_网盘详细信息.
  QAbstractItemView& ShownView() const;

  bool Busy() const { return busy_; }
  // True while a folder listing is under way (its rows are arriving).
  bool Listing() const { return listing_ != nullptr; }
  // The loading indicator of the list (shown while Listing()).
  QWidget* LoadingIndicator() const;
  // The browser's work ends for good (the window goes: logout, quit): the listing under way
  // stops at once and nothing of it reaches the list; waiting operations are dropped and no new
  // one starts.
  void Stop();
  // True while "下载文件" is queueing rows in the background (it uses the main window's lists).
  bool QueueingDownloads() const { return queueingDownloads_; }
  // While a folder tree is being listed and queued: the window that shows how far it got, with
  // its cancel button ("取消"); nullptr otherwise.
  QProgressDialog* TreeProgressWindow() const { return treeProgress_; }

  // Right click at a position of the shown view's viewport: records the context row (the
  // selected row, -1 for none) and pops up "网盘菜单".
  void ShowContextMenu(const QPoint& viewportPos);

  // The row under the last context menu (what the menu's commands and windows work on); -1 for
  // none. Set by ShowContextMenu; SetContextRow stands in for a right click.
  int ContextRowIndex() const { return contextRow_; }
  void SetContextRow(int row) { contextRow_ = row; }
  // The row the context menu was opened on, as the list holds it now; nullopt when there is none.
  std::optional<api::DiskRow> ContextRow() const;

  // The folder whose content the list shows (set when a load starts; back to the old one when
  // the service refuses the listing).
  const std::string& CurrentFolderId() const { return currentFolderId_; }

  // The commands of "网盘菜单", each checking its own conditions.
  void NewFolder();
  void DeleteFolder();
  void MoveFile();
  void EditNote();
  void SetPassword();
  void Upload();
  void Download();
  // "下载文件夹": the trees of the selected folders; without a selected folder, the tree of the
  // folder the list shows.
  void DownloadFolder();
  void DeleteFiles();
  void Share();

  // Files dropped on the list (local files only; other addresses are left out).
  void AddDroppedFiles(const QList<QUrl>& urls);

 signals:
  // An operation has ended and none waits (tests wait for this).
  void OperationFinished();
  // A folder's rows are complete on screen (after the listing sound was asked for).
  void FolderShown(const QString& folderId);
  // "下载文件" or "下载文件夹" has queued its rows (count added).
  void DownloadQueued(int added);

 private:
  // The folder above the one shown (Backspace, Alt+Up): the path button before the last;
  // nothing at the root.
  void GoUp();
  // The menu key: ShowContextMenu at the current row of the view shown (its top left corner
  // when there is none).
  void ShowContextMenuAtCurrent();
  // Starts `start` now, or after the running operation. `start` must end with EndOperation().
  void RunOperation(std::function<void()> start);
  void EndOperation();
  // The list and the path bar take input unless an operation other than a listing runs.
  void UpdateInputBlocking();
  // Within an operation: loads the folder of path button `index` (the buttons behind it go), then
  // ends the operation.
  void LoadPathButtonAndEnd(int index);
  // Within an operation: stops the listing under way (if any), lets `changePath` set the path
  // bar, lists `folderId` into the list as its rows arrive, and ends the operation when the
  // listing has ended (see the class comment).
  void ListFolderAndEnd(const std::string& folderId, const std::function<void()>& changePath);
  // The end of the current listing, with its content.
  void FinishListing(api::FolderContent content);
  // Stops the listing under way: its requests end and its rows and result are dropped.
  void CutListing();
  void ShowFolderRows(const std::vector<api::DiskRow>& rows);
  // What the list showed before a load, to go back to when the service refuses it.
  struct ListSnapshot {
    std::vector<api::DiskRow> rows;
    std::string folderId;  // the current folder
    std::vector<std::pair<QString, std::string>> path;  // path buttons behind the root
    std::vector<int> selected;
    int current = -1;
    int scroll = 0;
  };
  ListSnapshot TakeSnapshot() const;
  void RestoreSnapshot(const ListSnapshot& snapshot);
  // The box that tells of a refused listing; `message` is the service's text (code page 936).
  void ShowRefusal(const std::string& message);
  void AppendRows(const std::vector<api::DiskRow>& rows);
  // Rows a listing has given and the list has not yet taken (rows[taken...]), shared with the
  // listing's thread.
  struct ArrivingRows {
    std::mutex mutex;
    std::vector<api::DiskRow> rows;
    std::size_t taken = 0;
    bool posted = false;  // a call to take them is on its way to the GUI thread
    // The listing's result when it came while rows were still waiting: the last take ends it.
    std::unique_ptr<api::FolderContent> finished;
  };
  void TakeArrivingRows(quint64 number, const std::shared_ptr<ArrivingRows>& arriving);
  void ShowLoadingIndicator(bool shown);
  // Places the indicator: in the middle of an empty list, else at its bottom right corner.
  void PlaceLoadingIndicator();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Sets up the details view, the view buttons and the keys of both views (the constructor).
  void SetUpViews();
  void SetDetailsShown(bool details, bool remember);
  // Keeps the details view over the place of the icon view, and the view buttons at the end of
  // the path bar.
  void PlaceViews();
  // One of the keys of the views (see Keys); false for any other key.
  bool IsViewKey(const QKeyEvent& key) const;
  void HandleViewKey(const QKeyEvent& key);
  // Between listing indexes and the shown view's indexes.
  int ListingRow(const QModelIndex& viewIndex) const;
  QModelIndex ViewIndex(int row) const;
  // The listing index of the shown view's current row; -1 for none.
  int CurrentRow() const;
  // Selects exactly `selected` (listing indexes) in the view shown, `current` its current row.
  void SelectInView(const std::vector<int>& selected, int current);
  void AppendPathButton(const std::string& title, const std::string& folderId);
  void TrimPathBar(const std::string& folderId);
  // Runs `queue` off the GUI thread with the main window's questions, a folder tree's progress
  // shown in TreeProgressWindow() when `trees` (cancel ends the walk); DownloadQueued at the end.
  void QueueInBackground(
      bool trees, std::function<transfer::QueueOutcome(transfer::QueueQuestions& questions)> queue);
  // Opens the window for the context row through the hook for its kind (folder or file); an
  // unset hook, or no context row, does nothing.
  void OpenForContextRow(const std::function<void(int row)>& forFolder,
                         const std::function<void(int row)>& forFile);

  MainWindow& window_;
  QToolBar& pathBar_;
  QListWidget& list_;
  QTreeView& details_;
  QToolButton& iconButton_;
  QToolButton& detailsButton_;
  DiskDetailsModel* detailsModel_ = nullptr;
  DiskDetailsSorter* detailsSorter_ = nullptr;
  bool detailsShown_ = false;
  Qt::FocusPolicy listFocus_ = Qt::StrongFocus;
  std::string currentFolderId_;
  int contextRow_ = -1;
  InputBlocker* blocker_;
  bool busy_ = false;
  bool stopped_ = false;
  bool refreshWaiting_ = false;
  // The listing under way: its abort token (shared with the background work that watches it).
  std::shared_ptr<net::AbortToken> listing_;
  // Numbers the listings; what a listing posts is taken only while it is the current one.
  quint64 listingNumber_ = 0;
  // The last folder shown complete, while a listing runs (what a refused listing goes back to).
  std::optional<ListSnapshot> shownBefore_;
  QFrame* loadingIndicator_ = nullptr;
  QLabel* loadingText_ = nullptr;
  std::deque<std::function<void()>> waiting_;
  bool queueingDownloads_ = false;
  QProgressDialog* treeProgress_ = nullptr;
};

}  // namespace qitong::ui
