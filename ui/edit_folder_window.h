// EditFolderWindow: "修改文件夹", which renames and describes the folder of the context row.
#pragma once

#include "ui/disk_window.h"

namespace qitong::ui {

// 350 x 300, modal, owned by the main window. Opened on a folder row, it reads the folder's
// name and description (the folder ID goes into the tag of 编辑框_文件夹名称); on a file row, or
// for a folder that no longer exists, it closes at once without a message. "保存" sends the new
// name and description: a status "0" shows the service's message and keeps the window; otherwise
// the whole answer is shown as a toast, the disk list is refreshed and the window closes. An
// answer that never came is reported as such and keeps the window.
class EditFolderWindow : public DiskWindow {
  Q_OBJECT
 public:
  explicit EditFolderWindow(MainWindow& main);

  QLabel* 标签1;
  QLineEdit* 编辑框_文件夹名称;
  QLabel* 标签2;
  QPlainTextEdit* 编辑框_文件夹备注;
  QLabel* 标签3;
  QPushButton* 按钮_保存;

 protected:
  void OnOpened() override;

 private:
  void Save();
};

}  // namespace qitong::ui
