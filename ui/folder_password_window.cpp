// FolderPasswordWindow: the folder's requests and the reading of its share link.
#include "ui/folder_password_window.h"

#include "api/client.h"

namespace qitong::ui {

namespace {

// Supplies the shared password window with the texts and requests for folders. The constructor
// hands the finished descriptor to the base class, which gets the folder's state through GetInfo
// and changes it through SetPassword. Both lambdas capture nothing and receive client and ID as
// arguments, so they remain valid after this function returns.
PasswordWindowKind FolderKind() {
  PasswordWindowKind kind;
  kind.caption = QStringLiteral("设置文件夹密码");
  kind.objectName = QStringLiteral("FolderPasswordWindow");
  kind.noun = QStringLiteral("文件夹");
  kind.forFolders = true;
  kind.GetInfo = [](api::Client& client, const std::string& id) -> api::Result<PasswordDetails> {
    const api::Result<api::FolderDetails> info = client.FolderInfo(id);
    if (!info) return info.Error();
    PasswordDetails details;
    // A successful answer can still name no folder; the link then keeps its default.
    if (info->Exists()) details.link = info->ShareUrl;
    // Just the exact text "1" means on; "0" or an empty value reads as off.
    details.on = info->PasswordSwitch == "1";
    details.password = info->Password;
    return details;
  };
  kind.SetPassword = [](api::Client& client, const std::string& id, bool on,
                        const std::string& password) {
    return client.SetFolderPassword(id, on, password);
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
