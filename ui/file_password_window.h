// FilePasswordWindow: "设置文件密码", which switches the password of the context row's file on or
// off and sets it.
#pragma once

#include "ui/disk_window.h"

namespace qitong::ui {

// 350 x 300 with the switch on, 350 x 116 with it off (ApplySwitchLayout); modal, owned by the
// main window. Opened on a file row it reads the file's switch, password and share link (the
// file ID goes into the tag of 编辑框_文件密码, the share link info['is_newd'] + "/" + info.f_id
// into the tag of 编辑框_文件外链); a refusal shows the service's message, a file that is gone
// (info.f_id of two characters or fewer, or no switch) "文件不存在!", each then closing the
// window; on a folder row it closes at once. The link box always shows PasswordLinkText of the
// link and the password being typed. "保存" sends switch and password: a refusal shows the
// service's message and keeps the window; success shows the whole answer as a toast and closes,
// without reloading the disk list.
class FilePasswordWindow : public DiskWindow {
  Q_OBJECT
 public:
  explicit FilePasswordWindow(MainWindow& main);

  QCheckBox* 选择框_文件密码开关;
  QLineEdit* 编辑框_文件密码;
  QLabel* 标签2;
  QPlainTextEdit* 编辑框_文件外链;
  QLabel* 标签1;
  QPushButton* 按钮_保存;

 protected:
  void OnOpened() override;

 private:
  void ApplyLayout();
  void RebuildLinkText();
  void Save();
};

}  // namespace qitong::ui
