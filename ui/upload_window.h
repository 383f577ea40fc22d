// UploadWindow: "上传文件", the list of local files to upload and the upload worker's window.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "transfer/item_list.h"
#include "ui/item_list_model.h"

class QCloseEvent;
class QLabel;
class QPushButton;
class QTableView;

namespace qitong::transfer {
class UploadService;
}

namespace qitong::api {
class Client;
}

namespace qitong::ui {

class DropTarget;
class GuiTransferEvents;

// 614 x 379, without owner and not modal; at most one exists (Instance()), and it deletes itself
// when closed, discarding its rows. GUI thread only, except where the worker is named.
//
// Files come from "添加文件" (the multi-select file chooser), from drops on the window and from
// drops on the disk list (AddFiles). Each file of 1 to 104,857,600 bytes gets a row "等待上传"
// carrying the folder the disk browser shows at that moment (DiskBrowser::CurrentFolderId);
// empty, missing, directory and larger files are left out without a message, as the label says.
//
// "开始上传" starts the upload worker unless one runs (then it does nothing) and is disabled
// until the worker has ended. The worker uploads every waiting row from the top, in passes until
// none waits, each into its row's folder, writing "正在上传" and then the service's message (or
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
  QPushButton* 按钮_开始上传;
  QLabel* 标签1;
  QTableView* 超级列表框_上传列表;
  DropTarget* 拖放对象1;

  // Adds the files of `paths` (full paths, code page 936, joined by CR LF) as rows for the folder
  // the disk browser shows now. Returns the rows added.
  int AddFiles(const std::string& paths);
  // "添加文件" and "开始上传".
  void PickAndAddFiles();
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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  transfer::UploadList rows_;
  std::unique_ptr<GuiTransferEvents> events_;
  std::unique_ptr<transfer::UploadService> service_;
  std::string lastFolderId_;  // the disk list's folder when files were last added
  UploadListModel* model_ = nullptr;
};

}  // namespace qitong::ui
