// EditFolderWindow: "修改文件夹", which renames and describes the folder of the context row.
#pragma once

#include "ui/description_window.h"

namespace qitong::ui {

// A DescriptionWindow. Opened on a folder row, it reads the folder's name and description (the
// folder ID goes into the tag of 编辑框_文件夹名称); on a file row, or for a folder that no
// longer exists, it closes at once without a message; an answer that is no service answer is
// reported and closes the window. "保存" sends the new name and description (SaveEdit).
class EditFolderWindow : public DescriptionWindow {
  Q_OBJECT
 public:
  explicit EditFolderWindow(MainWindow& main);

  QLabel* const 标签1;
  QLineEdit* const 编辑框_文件夹名称;
  QLabel* const 标签2;
  QPlainTextEdit* const 编辑框_文件夹备注;
  QLabel* const 标签3;
  QPushButton* const 按钮_保存;

 protected:
  void OnOpened() override;

 private:
  void Save();
};

}  // namespace qitong::ui
