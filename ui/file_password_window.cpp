// FilePasswordWindow: the file's requests and the reading of its share link.
#include "ui/file_password_window.h"

#include "api/client.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

PasswordWindowKind FileKind() {
  PasswordWindowKind kind;
  kind.caption = QStringLiteral("设置文件密码");
  kind.objectName = QStringLiteral("FilePasswordWindow");
  kind.noun = QStringLiteral("文件");
  kind.forFolders = false;
  kind.GetInfo = [](api::Client& client, const std::string& id) -> api::Result<PasswordDetails> {
    const api::Result<api::FileDetails> info = client.FileInfo(id);
    if (!info) return info.Error();
    PasswordDetails details;
    // A share code of two characters or fewer names no file (counted in characters, as the
    // service's codes are ASCII).
    if (ToQString(info->ShareCode).size() > 2 && !info->PasswordSwitch.empty()) {
      details.link = info->ShareAddress();
    }
    details.on = info->PasswordSwitch == "1";
    details.password = info->Password;
    return details;
  };
  kind.SetPassword = [](api::Client& client, const std::string& id, bool on,
                        const std::string& password) {
    return client.SetFilePassword(id, on, password);
  };
  return kind;
}

}  // namespace

FilePasswordWindow::FilePasswordWindow(MainWindow& main)
    : PasswordWindow(main, FileKind()),
      选择框_文件密码开关(switch_),
      编辑框_文件密码(passwordBox_),
      标签2(linkLabel_),
      编辑框_文件外链(linkBox_),
      标签1(lengthLabel_),
      按钮_保存(saveButton_) {}

}  // namespace qitong::ui
