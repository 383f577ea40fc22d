// NewFolderWindow: "新建文件夹", which creates a folder in the folder the disk list shows.
#pragma once

#include "ui/description_window.h"

namespace qitong::ui {

// A DescriptionWindow whose name box starts as "新建文件夹". "保存" sends the create request for
// the folder of the last path button; a refusal shows the service's message and
// keeps the window and its input; success shows the whole answer as a toast, refreshes that
// folder and closes.
class NewFolderWindow : public DescriptionWindow {
  Q_OBJECT
 public:
  explicit NewFolderWindow(MainWindow& main);

  QLabel* const 标签1;
  QLineEdit* const 编辑框_文件夹名称;
  QLabel* const 标签2;
  QPlainTextEdit* const 编辑框_文件夹备注;
  QLabel* const 标签3;
  QPushButton* const 按钮_保存;

 private:
  void Save();
};

}  // namespace qitong::ui
