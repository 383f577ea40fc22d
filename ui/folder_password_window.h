// FolderPasswordWindow: "设置文件夹密码", which switches the password of the context row's folder
// on or off and sets it.
#pragma once

#include "ui/password_window.h"

namespace qitong::ui {

// A PasswordWindow on folder rows (a file row closes it at once). The folder ID goes into the
// tag of 编辑框_文件夹密码, the folder's share link into the tag of 编辑框_文件夹外链; a folder is
// gone when the service names none ("文件夹不存在!").
class FolderPasswordWindow : public PasswordWindow {
  Q_OBJECT
 public:
  explicit FolderPasswordWindow(MainWindow& main);

  QCheckBox* const 选择框_文件夹密码开关;
  QLineEdit* const 编辑框_文件夹密码;
  QLabel* const 标签2;
  QPlainTextEdit* const 编辑框_文件夹外链;
  QLabel* const 标签1;
  QPushButton* const 按钮_保存;
};

}  // namespace qitong::ui
