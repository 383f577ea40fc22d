// FolderPasswordWindow: the folder's requests and the reading of its share link.
#include "ui/folder_password_window.h"

#include "api/folder_operations.h"

namespace qitong::ui {

namespace {

PasswordWindowKind FolderKind() {
  PasswordWindowKind kind;
  kind.caption = QStringLiteral("设置文件夹密码");
  kind.objectName = QStringLiteral("FolderPasswordWindow");
  kind.noun = QStringLiteral("文件夹");
  kind.forFolders = true;
  kind.GetInfo = [](const std::string& id, const std::string& cookie) {
    return api::GetFolderInfo(id, cookie);
  };
  kind.SetPassword = [](const std::string& id, const std::string& passwordSwitch,
                        const std::string& password, const std::string& cookie) {
    return api::SetFolderPassword(id, passwordSwitch, password, cookie);
  };
  kind.LinkOf = [](const core::JsonObject& doc) -> std::optional<std::string> {
    if (doc.GetText("info.name").empty()) return std::nullopt;
    return doc.GetText("info['new_url']");
  };
  return kind;
}

}  // namespace

FolderPasswordWindow::FolderPasswordWindow(MainWindow& main)
    : PasswordWindow(main, FolderKind()),
      选择框_文件夹密码开关(switch_),
      编辑框_文件夹密码(passwordBox_),
      标签2(linkLabel_),
      编辑框_文件夹外链(linkBox_),
      标签1(lengthLabel_),
      按钮_保存(saveButton_) {}

}  // namespace qitong::ui
