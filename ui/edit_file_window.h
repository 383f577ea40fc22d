// EditFileWindow: "修改文件", which shows the context row's file name and edits its description.
#pragma once

#include "ui/description_window.h"

namespace qitong::ui {

// A DescriptionWindow. Opened on a file row, it reads the description (the file ID goes into the
// tag of 编辑框_文件名称); when the service finds no file ("text" empty) the whole answer is shown
// as a toast and the window closes; on a folder row it closes at once. The name is shown
// read-only: only the description is sent; "保存" is SaveEdit.
class EditFileWindow : public DescriptionWindow {
  Q_OBJECT
 public:
  explicit EditFileWindow(MainWindow& main);

  QLabel* const 标签1;
  QLineEdit* const 编辑框_文件名称;
  QLabel* const 标签2;
  QPlainTextEdit* const 编辑框_文件备注;
  QLabel* const 标签3;
  QPushButton* const 按钮_保存;

 protected:
  void OnOpened() override;

 private:
  void Save();
};

}  // namespace qitong::ui
