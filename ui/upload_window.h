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

class QAction;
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
// off the GUI thread, the folder's tree is planned below the folder the disk browser shows
// (transfer::PlanFolderUpload: a disk folder of the same name is used, a missing one is made by
// the upload of its first file, so nothing is made on the disk before "开始上传"), the label
// telling how far it got; then every file gets its row for its own disk folder, its name shown
// with its place within the added folder ("照片/2026/a.png"). Files left out (empty, over 100 MB,
// not a regular file) are listed in one box with the reason; files the disk folder holds already
// are left out silently. Below the list, 标签_上传位置 names the folder new files go into.
//
// "开始上传" starts the upload worker unless one runs (then it does nothing) and is disabled
// until the worker has ended. The worker uploads every waiting row from the top, in passes until
// none waits, each into its row's folder, writing "正在上传" (with a bar, the percent sent and the
// speed while the file goes out; 标签_上传进度 below the list shows its bytes) and then the
// service's message (or
// "文件尺寸超出范围(N)" / "上传异常，未知状态") into 上传状态; at the end of its work it asks the
// disk browser of the main window to reload the folder it shows. A file whose type the service
// refuses goes up with ".ke" added: its row says under which name, and the line below the list
// says so once at the end of the run.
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
  QLabel* 标签_上传位置;  // "上传到：根目录/我的文档", the folder new files go into
  QAction* 动作_移除;     // "移除" (Delete): the selected rows off the list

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
  // "移除" (the list's menu and Delete): takes the selected rows off the list (a waiting one is
  // so cancelled); the row being sent stays, and a message says why.
  void RemoveSelected();
  // The disk folder that files added now go into, as the path bar names it ("根目录/我的文档").
  QString TargetFolderText() const;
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
  // Delete on the list: RemoveSelected.
  bool eventFilter(QObject* watched, QEvent* event) override;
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
  // Writes 标签_上传位置 from the disk list's folder now.
  void ShowTarget();

  api::Client& client_;
  std::string lastFolderId_;  // the disk list's folder when files were last added
  QString lastFolderText_ = QStringLiteral("根目录");  // its path, as 标签_上传位置 names it
  int addingFolders_ = 0;
  UploadListModel* model_ = nullptr;
};

}  // namespace qitong::ui
