// TransferMenus: the handlers of "正在下载菜单" (the download list) and "下载完成菜单" (the
// completed list), and the enabling of the download list's items.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transfer/item_list.h"

class QMenu;
class QTableView;

namespace qitong::ui {

class MainWindow;

// Owned by the main window; GUI thread only. The constructor registers every handler and the
// download menu's preparer with the window's MenuDispatcher ("新建任务", "开始任务" and "停止任务"
// stay the window's own). The current row is the list's selected row, found again in its store
// by id; every handler does nothing without one.
//
// - The download list's menu: with an empty list only "新建任务" can be chosen; otherwise
//   "开始任务" and "停止任务" are enabled as the download worker last said, the row's own commands
//   as the selected row stands ("开始此任务" unless it is the one transferring or the run is
//   stopping, "停止此任务" unless it is held or failed, "重试" for a failed, stopped or held
//   row), the others always.
// - "删除任务" is refused with "正在下载任务中，请先停止！" while a download run is active.
// - "复制文件外链" copies 文件外链 followed directly by "密码:" and 文件密码 when there is one;
//   a row without 文件外链 copies nothing and says so ("该文件没有外链").
// - "复制文件直链" resolves the share link off the GUI thread (the window shows the busy cursor;
//   a second request meanwhile is ignored), or takes 文件直链 for a row without share link. When
//   no address comes out, a message says so and nothing is copied.
// - The deletes ask about an existing local file ("删除任务", "删除文件" per row, "清空文件" once
//   for all rows) with Yes, No and Cancel: Yes and No remove the rows (Yes with the files),
//   Cancel removes nothing. Files are deleted off the GUI thread; the rows say so meanwhile and
//   go when their files are gone.
// - "打开文件" and "打开文件位置" say so when the desktop has nothing to show the file with.
class TransferMenus : public QObject {
  Q_OBJECT
 public:
  explicit TransferMenus(MainWindow& window);

  // The handlers, as the menus run them.
  void DeleteTask();
  void CopyShareLink(bool completedList);
  void CopyDirectLink(bool completedList);
  void OpenDownloadLocation();
  void OpenCompletedLocation();
  void OpenFinishedFile();
  void DeleteFinished();
  void ClearFinished();
  void RequeueFinished();
  // "开始此任务" and "重试" (the row waits again and is taken up), "停止此任务".
  void StartThisTask();
  // "重试": StartThisTask, told in a toast.
  void RetryThisTask();
  void StopThisTask();

  // Enables and disables the items of a freshly built "正在下载菜单".
  void PrepareDownloadMenu(QMenu& menu) const;

  // True while "复制文件直链" is resolving a link.
  bool ResolvingDirectLink() const { return resolving_; }
  // True while "清空文件" is deleting files.
  bool Clearing() const { return clearing_; }

 signals:
  // "复制文件直链" has ended: `copied` is false when no address was found.
  void DirectLinkDone(bool copied);
  // The rows of "删除文件" or "清空文件" are gone (their files too, when asked).
  void FinishedRowsDeleted();

 private:
  // The selected row of a list with its index in the store now.
  std::optional<transfer::DownloadItem> CurrentItem(bool completedList) const;
  bool DownloadRunActive() const;
  // Deletes `files` off the GUI thread, then removes the completed rows `ids`.
  void RemoveFinished(std::vector<std::uint64_t> ids, std::vector<std::string> files);
  void CopyFoundDirectLink(const std::string& address, const std::string& errorText);
  // What the open commands run when the desktop refuses: a box with `text`.
  std::function<void()> SayRefused(const QString& text) const;

  MainWindow& window_;
  bool resolving_ = false;
  bool clearing_ = false;
};

}  // namespace qitong::ui
