// UploadWindow: "上传文件", the list of local files to upload and the upload worker's window.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "transfer/item_list.h"
#include "transfer/upload_service.h"
#include "ui/item_list_model.h"

class QCloseEvent;
class QLabel;
class QResizeEvent;
class QPushButton;
class QTableView;

namespace qitong::api {
class Client;
}

namespace qitong::ui {

class DropTarget;
class GuiTransferEvents;

// 614 x 379 when it opens, resizable (the list takes what it grows by); without owner and not
// modal; at most one exists (Instance()), and it deletes itself when closed, discarding its
// rows. GUI thread only, except where the worker is named.
//
// Files come from "添加文件" (the multi-select file chooser), from drops on the window and from
// drops on the disk list (AddFiles). Each file of 1 to 104,857,600 bytes gets a row "等待上传"
// carrying the folder the disk browser shows at that moment (DiskBrowser::CurrentFolderId);
// empty, missing and larger files and directories given to the chooser are left out, and one
// message per addition names them with the reason (the label states the rule beforehand).
//
// Folders come from "添加文件夹" (the directory chooser) and from drops of folders (AddFolders):
// off the GUI thread, the folder's tree is made below the folder the disk browser shows
// (transfer::PlanFolderUpload: a disk folder of the same name is used, a missing one made), the
// label telling how far it got; then every file gets its row for its own disk folder. Files left
// out (empty, over 100 MB, not a regular file, their folder not made) are listed in one box with
// the reason; files the disk folder holds already are left out silently.
//
// "开始上传" starts the upload worker unless one runs (then it does nothing) and is disabled
// until the worker has ended. The worker uploads every waiting row from the top, in passes until
// none waits, each into its row's folder, writing "正在上传" (with a bar, the percent sent and the
// speed while the file goes out; 标签_上传进度 below the list shows its bytes) and then the
// service's message (or
// "文件尺寸超出范围(N)" / "上传异常，未知状态") into 上传状态; at the end of its work it asks the
// disk browser of the main window to reload the folder it shows.
//
// Closing while uploading asks "还有上传任务未完成，是否终止上传?": Yes ends the upload (the
// request in flight is abandoned, the worker ends cooperatively) and closes; No keeps window and
// upload.
class UploadWindow : public QWidget {
  Q_OBJECT
 public:
  // The upload window that exists; nullptr when none.
  static UploadWindow* Instance();
  // Shows the existing window (raised), or creates and shows a new one that uploads with the
  // session of `client` (which must outlive it). Returns it.
  static UploadWindow* Open(api::Client& client);

  explicit UploadWindow(api::Client& client);
  ~UploadWindow() override;

  QPushButton* 按钮_添加文件;
  QPushButton* 按钮_添加文件夹;
  QPushButton* 按钮_开始上传;
  QLabel* 标签1;
  QTableView* 超级列表框_上传列表;
  DropTarget* 拖放对象1;
  QLabel* 标签_上传进度;  // the file being sent: "正在上传：name  sent/total  speed/s"

  // Adds the files of `paths` (full paths, code page 936, joined by CR LF) as rows for the folder
  // the disk browser shows now; the folders among them go to AddFolders. Returns the file rows
  // added.
  int AddFiles(const std::string& paths);
  // Makes the disk trees of the local folders `dirs` (code page 936) below the folder the disk
  // browser shows, then adds their files (see the class comment); the refused files are named in
  // one message together with `refusedFiles` (files refused by the same addition). FoldersAdded
  // follows.
  void AddFolders(const std::vector<std::string>& dirs,
                  std::vector<transfer::RefusedUpload> refusedFiles = {});
  bool AddingFolders() const { return addingFolders_ > 0; }
  // "添加文件", "添加文件夹" and "开始上传".
  void PickAndAddFiles();
  void PickAndAddFolder();
  void StartUpload();

  bool Uploading() const;
  // The close request: true when the window may close. While uploading, asks
  // "还有上传任务未完成，是否终止上传?" (Yes/No); Yes cancels the upload and allows the close, No
  // refuses it and the upload goes on.
  bool RequestClose();
  transfer::UploadList& Rows() { return rows_; }
  transfer::UploadService& Service() { return *service_; }

 signals:
  // The worker has ended its work (every waiting row was tried); the refresh has been asked for.
  void UploadFinished();
  // The folders of one AddFolders are on the disk and their files listed (`added` rows).
  void FoldersAdded(int added);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window as its close box does (asking first while an upload runs).
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One message naming the files left out of an addition (none when `refused` is empty).
  void ShowRefused(const std::vector<transfer::RefusedUpload>& refused);
  void ShowProgress(quint64 itemId, const QString& fileName, qint64 total, qint64 sent,
                    qint64 speed, bool final);

  transfer::UploadList rows_;
  std::unique_ptr<GuiTransferEvents> events_;
  std::unique_ptr<transfer::UploadService> service_;
  // The disk list's folder now (or the one it showed last).
  std::string TargetFolderId();

  api::Client& client_;
  std::string lastFolderId_;  // the disk list's folder when files were last added
  int addingFolders_ = 0;
  UploadListModel* model_ = nullptr;
};

}  // namespace qitong::ui
