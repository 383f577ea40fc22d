// EditFileWindow: "修改文件", which shows the context row's file name and edits its description.
#pragma once

#include "ui/disk_window.h"

namespace qitong::ui {

// 350 x 300, modal, owned by the main window. Opened on a file row, it reads the description
// (the file ID goes into the tag of 编辑框_文件名称); when the service finds no file ("text"
// empty) the whole answer is shown as a toast and the window closes; on a folder row it closes at
// once. The name is shown read-only: only the description is sent. "保存": a status "0" shows the
// service's message and keeps the window; otherwise the whole answer is shown as a toast, the
// disk list is refreshed and the window closes. An answer that never came is reported as such
// and keeps the window.
class EditFileWindow : public DiskWindow {
  Q_OBJECT
 public:
  explicit EditFileWindow(MainWindow& main);

  QLabel* 标签1;
  QLineEdit* 编辑框_文件名称;
  QLabel* 标签2;
  QPlainTextEdit* 编辑框_文件备注;
  QLabel* 标签3;
  QPushButton* 按钮_保存;

 protected:
  void OnOpened() override;

 private:
  void Save();
};

}  // namespace qitong::ui
