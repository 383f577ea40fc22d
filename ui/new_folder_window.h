// NewFolderWindow: "新建文件夹", which creates a folder in the folder the disk list shows.
#pragma once

#include "ui/disk_window.h"

namespace qitong::ui {

// 350 x 300, modal, owned by the main window. "保存" sends the create request for the folder of
// the last path button; a refusal ("zt" not 1) shows the service's message and keeps the window
// and its input; success shows the whole answer as a toast, refreshes that folder and closes.
class NewFolderWindow : public DiskWindow {
  Q_OBJECT
 public:
  explicit NewFolderWindow(MainWindow& main);

  QLabel* 标签1;
  QLineEdit* 编辑框_文件夹名称;
  QLabel* 标签2;
  QPlainTextEdit* 编辑框_文件夹备注;
  QLabel* 标签3;
  QPushButton* 按钮_保存;

 private:
  void Save();
};

}  // namespace qitong::ui
