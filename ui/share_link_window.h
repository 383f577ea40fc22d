// ShareLinkWindow: "外链地址分享", which puts the share link of the context row's file or folder
// on the clipboard and closes itself.
#pragma once

#include "ui/disk_window.h"

namespace qitong::ui {

// 350 x 203 (at least; the link box takes what the window grows), modal, owned by the main
// window; it never stays open. Opened, it asks for the
// item's details and shows their link text (api::ShareLink):
// - a file: ShareLink::FileText; 标签1 becomes "文件外链";
// - a folder: ShareLink::FolderText; 标签1 becomes "文件夹外链".
// The text goes into 编辑框_文件夹外链 and on the clipboard. A refusal shows the service's
// message, a file or folder that is gone "文件不存在!" / "文件夹不存在!". In every case the window
// then closes; Copied() tells whether a link went to the clipboard.
class ShareLinkWindow : public DiskWindow {
  Q_OBJECT
 public:
  explicit ShareLinkWindow(MainWindow& main);

  QLabel* 标签1;
  QPlainTextEdit* 编辑框_文件夹外链;

  bool Copied() const { return copied_; }

 protected:
  void OnOpened() override;

 private:
  void ShowAndCopy(const QString& label, const QString& linkText);

  bool copied_ = false;
};

}  // namespace qitong::ui
