// FilePasswordWindow: the file's requests and the reading of its share link.
#include "ui/file_password_window.h"

#include "api/file_operations.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

PasswordWindowKind FileKind() {
  PasswordWindowKind kind;
  kind.caption = QStringLiteral("设置文件密码");
  kind.objectName = QStringLiteral("FilePasswordWindow");
  kind.noun = QStringLiteral("文件");
  kind.forFolders = false;
  kind.GetInfo = [](const std::string& id, const std::string& cookie) {
    return api::GetFileInfo(id, cookie);
  };
  kind.SetPassword = [](const std::string& id, const std::string& passwordSwitch,
                        const std::string& password, const std::string& cookie) {
    return api::SetFilePassword(id, passwordSwitch, password, cookie);
  };
  kind.LinkOf = [](const core::JsonObject& doc) -> std::optional<std::string> {
    const std::string fileCode = doc.GetText("info.f_id");
    // Counted in characters, as the service's codes are ASCII.
    if (ToQString(fileCode).size() <= 2 || doc.GetText("info.onof").empty()) return std::nullopt;
    return doc.GetText("info['is_newd']") + "/" + fileCode;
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
