// ShareLinkWindow: the link of a file or folder built from its information and copied.
#include "ui/share_link_window.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "api/disk_answer.h"
#include "api/file_operations.h"
#include "api/folder_operations.h"
#include "core/app_state.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

// What the information request gave, read on the GUI thread.
struct ShareAnswer {
  bool isFile = false;
  std::string answer;
};

}  // namespace

ShareLinkWindow::ShareLinkWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("外链地址分享"), 350, 203) {
  setObjectName(QStringLiteral("ShareLinkWindow"));
  标签1 = AddLabel(QStringLiteral("标签1"), QStringLiteral("文件夹外链："), 24, 16, 184, 24);
  编辑框_文件夹外链 = AddTextBox(QStringLiteral("编辑框_文件夹外链"), 22, 40, 300, 112);
  编辑框_文件夹外链->setReadOnly(true);
}

void ShareLinkWindow::OnOpened() {
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row) {
    reject();
    return;
  }
  const bool isFile = !row->IsFolder();
  const std::string id = row->Id;
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      nullptr,
      [isFile, id, cookie] {
        return ShareAnswer{isFile,
                           isFile ? api::GetFileInfo(id, cookie) : api::GetFolderInfo(id, cookie)};
      },
      [this](const ShareAnswer& result) {
        const core::JsonObject doc = api::ParseAnswer(result.answer);
        if (api::AnswerStatus(doc) != "1") {
          Inform(FailureMessage(result.answer, doc));
        } else if (result.isFile) {
          const std::string passwordOn = doc.GetText("info.onof");
          const std::string fileCode = doc.GetText("info['f_id']");
          if (passwordOn.empty() || fileCode.empty()) {
            Inform(QStringLiteral("文件不存在!"));
          } else {
            std::string link = doc.GetText("info['is_newd']") + "/" + fileCode;
            QString text = ToQString(link);
            if (passwordOn == "1") {
              text += QStringLiteral("\r\n密码:") + ToQString(doc.GetText("info.pwd"));
            }
            ShowAndCopy(QStringLiteral("文件外链"), text);
          }
        } else if (!doc.GetText("info.name").empty()) {
          const QString link = ToQString(doc.GetText("info['new_url']"));
          const QString text = doc.GetText("info.onof") == "1"
                                   ? PasswordLinkText(link, ToQString(doc.GetText("info.pwd")))
                                   : link;
          ShowAndCopy(QStringLiteral("文件夹外链"), text);
        } else {
          Inform(QStringLiteral("文件夹不存在!"));
        }
        reject();
      });
}

void ShareLinkWindow::ShowAndCopy(const QString& label, const QString& linkText) {
  编辑框_文件夹外链->setPlainText(ForEditBox(linkText));
  标签1->setText(label);
  SetClipboardText(FromQString(linkText));
  copied_ = true;
}

}  // namespace qitong::ui
