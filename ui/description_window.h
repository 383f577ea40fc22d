// DescriptionWindow: what the windows that show a name and a description share ("修改文件",
// "修改文件夹", "新建文件夹"): their controls and places, and the save of the two edit windows.
#pragma once

#include <functional>
#include <string>

#include "ui/disk_window.h"

namespace qitong::ui {

// 350 x 300 by default and at least, modal, owned by the main window. GUI thread only. The
// controls, in their order on the window and of the tab key, are named after `noun` ("文件" or
// "文件夹"): 标签1 "<noun>名称：", the name box 编辑框_<noun>名称, 标签2 "<noun>备注：", the
// description box 编辑框_<noun>备注, 标签3 "可选项，建议160字数以内。" and 按钮_保存. A larger
// window widens the name box and gives the rest to the description box; 标签3 and 按钮_保存 keep
// to the bottom, the button to the right. Each label is its box's buddy (the box's accessible
// name). Enter clicks 按钮_保存 (Ctrl+Enter in the description box); Escape closes without
// saving. The name box has the focus first.
class DescriptionWindow : public DiskWindow {
  Q_OBJECT
 protected:
  DescriptionWindow(MainWindow& main, const QString& caption, const QString& objectName,
                    const QString& noun);

  // The save of an edit window: runs `request` (off the GUI thread; it must hold only values and
  // the client) with 按钮_保存 as the trigger. A refusal shows the service's message and keeps
  // the window, and so does any other failure (FailureText); otherwise the service's message (its
  // whole answer when it gave none) is shown as a toast, the disk list is refreshed and the window
  // closes.
  void SaveEdit(std::function<api::Result<api::Done>()> request);

  // The description box's text as the service takes it: line breaks "\r\n", code page 936.
  std::string DescriptionText() const;

  QLabel* const nameLabel_;
  QLineEdit* const nameBox_;
  QLabel* const descriptionLabel_;
  QPlainTextEdit* const descriptionBox_;
  QLabel* const hintLabel_;
  QPushButton* const saveButton_;
};

}  // namespace qitong::ui
