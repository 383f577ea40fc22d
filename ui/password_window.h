// PasswordWindow: what the file and the folder password windows share: their controls and
// places, the switch layout, the link text, the loading of the item's password and the save.
#pragma once

#include <optional>
#include <string>

#include "api/client.h"
#include "ui/disk_window.h"

namespace qitong::ui {

// What a password window shows of its item.
struct PasswordDetails {
  std::optional<std::string> link;  // the share link; nullopt when the item is gone
  bool on = false;                  // the password switch
  std::string password;
};

// What tells one password window from the other. The requests run off the GUI thread with the
// client and the item's ID.
struct PasswordWindowKind {
  QString caption;     // the window title
  QString objectName;  // the window's object name
  QString noun;  // "文件" or "文件夹": in the control names, the link label and the "gone" text
  bool forFolders = false;  // the kind of row the window works on; another row closes it at once
  api::Result<PasswordDetails> (*GetInfo)(api::Client& client, const std::string& id) = nullptr;
  api::Result<api::Done> (*SetPassword)(api::Client& client, const std::string& id, bool on,
                                        const std::string& password) = nullptr;
};

// 350 x 300 with the switch on, 350 x 116 with it off (ApplyLayout); modal, owned by the main
// window. With the switch on the window may grow: the switch and the password box widen, the
// link box takes the rest, 标签1 and 按钮_保存 keep to the bottom (the button to the right); with
// it off only the width may grow, and the height the user gave comes back when it is switched
// on again. Enter clicks 按钮_保存; Escape closes without saving. Opened on a row of its kind it
// reads the item's switch, password and share link (the item's ID goes into the tag of the password
// box, the link into the tag of the link box); a refusal shows the service's message, an item that
// is gone noun + "不存在!", each then closing the window. The link box always shows
// PasswordLinkText of the link and the password being typed. "保存" sends switch and password: a
// refusal shows the service's message and keeps the window; success shows the whole answer as a
// toast and closes, without reloading the disk list. GUI thread only.
class PasswordWindow : public DiskWindow {
  Q_OBJECT
 protected:
  PasswordWindow(MainWindow& main, const PasswordWindowKind& kind);

  void OnOpened() override;

  // The controls, in their order on the window; owned by the window. Named after the noun:
  // 选择框_<noun>密码开关, 编辑框_<noun>密码, 标签2, 编辑框_<noun>外链, 标签1, 按钮_保存.
  QCheckBox* const switch_;
  QLineEdit* const passwordBox_;
  QLabel* const linkLabel_;
  QPlainTextEdit* const linkBox_;
  QLabel* const lengthLabel_;
  QPushButton* const saveButton_;

 private:
  // The switch layout: switch on, the full window (at least 350 x 300) with 按钮_保存 at y 224
  // and every control shown; off, 116 high with 按钮_保存 at y 40 and the controls below the
  // switch hidden, so that only the switch and the button remain in view.
  void ApplyLayout();
  void RebuildLinkText();
  void Save();

  const PasswordWindowKind kind_;
  int fullHeight_ = 0;  // the window's height with the switch on, kept while it is off
};

}  // namespace qitong::ui
