// FilePasswordWindow: "设置文件密码", which switches the password of the context row's file on or
// off and sets it.
#pragma once

#include "ui/password_window.h"

namespace qitong::ui {

// A PasswordWindow on file rows (a folder row closes it at once). The file ID goes into the tag
// of 编辑框_文件密码, the file's share address (api::FileDetails) into the tag of 编辑框_文件外链;
// a file is gone when its share code has two characters or fewer, or the answer has no switch
// ("文件不存在!").
class FilePasswordWindow : public PasswordWindow {
  Q_OBJECT
 public:
  explicit FilePasswordWindow(MainWindow& main);

  QCheckBox* const 选择框_文件密码开关;
  QLineEdit* const 编辑框_文件密码;
  QLabel* const 标签2;
  QPlainTextEdit* const 编辑框_文件外链;
  QLabel* const 标签1;
  QPushButton* const 按钮_保存;
};

}  // namespace qitong::ui
