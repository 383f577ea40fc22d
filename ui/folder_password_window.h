// FolderPasswordWindow: "设置文件夹密码", which switches the password of the context row's folder
// on or off and sets it.
#pragma once

#include "ui/disk_window.h"

namespace qitong::ui {

// 350 x 300 with the switch on, 350 x 116 with it off (ApplySwitchLayout); modal, owned by the
// main window. Opened on a folder row it reads the folder's switch, password and share link (the
// folder ID goes into the tag of 编辑框_文件夹密码, the share link into the tag of
// 编辑框_文件夹外链); a refusal shows the service's message and a folder that is gone shows
// "文件夹不存在!", each then closing the window; on a file row it closes at once. The link box
// always shows PasswordLinkText of the link and the password being typed. "保存" sends switch
// and password: a refusal shows the service's message and keeps the window; success shows the
// whole answer as a toast and closes, without reloading the disk list.
class FolderPasswordWindow : public DiskWindow {
  Q_OBJECT
 public:
  explicit FolderPasswordWindow(MainWindow& main);

  QCheckBox* 选择框_文件夹密码开关;
  QLineEdit* 编辑框_文件夹密码;
  QLabel* 标签2;
  QPlainTextEdit* 编辑框_文件夹外链;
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
