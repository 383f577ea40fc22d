// FolderPasswordWindow: its controls, the loading of the folder's password, the switch layout,
// the link text and the save handler.
#include "ui/folder_password_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/disk_answer.h"
#include "api/folder_operations.h"
#include "core/app_state.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

FolderPasswordWindow::FolderPasswordWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("设置文件夹密码"), 350, 300) {
  setObjectName(QStringLiteral("FolderPasswordWindow"));
  选择框_文件夹密码开关 = AddCheckBox(QStringLiteral("选择框_文件夹密码开关"),
                                      QStringLiteral("密码开关"), 24, 16, 296, 24);
  编辑框_文件夹密码 = AddLineEdit(QStringLiteral("编辑框_文件夹密码"), 22, 40, 300, 32);
  标签2 = AddLabel(QStringLiteral("标签2"), QStringLiteral("文件夹外链："), 24, 80, 184, 24);
  编辑框_文件夹外链 = AddTextBox(QStringLiteral("编辑框_文件夹外链"), 22, 104, 300, 112);
  编辑框_文件夹外链->setReadOnly(true);
  标签1 =
      AddLabel(QStringLiteral("标签1"), QStringLiteral("密码长度在0到12位之间"), 24, 232, 144, 24);
  按钮_保存 = AddButton(QStringLiteral("按钮_保存"), QStringLiteral("保存"), 216, 224, 104, 32);
  connect(选择框_文件夹密码开关, &QCheckBox::clicked, this, &FolderPasswordWindow::ApplyLayout);
  connect(编辑框_文件夹密码, &QLineEdit::textChanged, this, &FolderPasswordWindow::RebuildLinkText);
  connect(按钮_保存, &QPushButton::clicked, this, &FolderPasswordWindow::Save);
}

void FolderPasswordWindow::ApplyLayout() {
  ApplySwitchLayout(*this, 选择框_文件夹密码开关->isChecked(), *按钮_保存, *编辑框_文件夹密码,
                    {标签2, 编辑框_文件夹外链, 标签1});
}

void FolderPasswordWindow::RebuildLinkText() {
  编辑框_文件夹外链->setPlainText(
      ForEditBox(PasswordLinkText(ToQString(Tag(编辑框_文件夹外链)), 编辑框_文件夹密码->text())));
}

void FolderPasswordWindow::OnOpened() {
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row || !row->IsFolder()) {
    reject();
    return;
  }
  SetTag(编辑框_文件夹密码, row->Id);
  const std::string folderId = row->Id;
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存, [folderId, cookie] { return api::GetFolderInfo(folderId, cookie); },
      [this](const std::string& answer) {
        const core::JsonObject doc = api::ParseAnswer(answer);
        if (api::AnswerStatus(doc) != "1") {
          Inform(FailureMessage(answer, doc));
          reject();
          return;
        }
        if (doc.GetText("info.name").empty()) {
          Inform(QStringLiteral("文件夹不存在!"));
          reject();
          return;
        }
        选择框_文件夹密码开关->setChecked(doc.GetText("info.onof") == "1");
        ApplyLayout();
        SetTag(编辑框_文件夹外链, doc.GetText("info['new_url']"));
        // Setting the password rebuilds the link text; set it explicitly too, for an unchanged
        // (empty) password.
        编辑框_文件夹密码->setText(ToQString(doc.GetText("info.pwd")));
        RebuildLinkText();
      });
}

void FolderPasswordWindow::Save() {
  const std::string passwordSwitch = 选择框_文件夹密码开关->isChecked() ? "1" : "0";
  const std::string folderId = Tag(编辑框_文件夹密码);
  const std::string password = FromQString(编辑框_文件夹密码->text());
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存,
      [folderId, passwordSwitch, password, cookie] {
        return api::SetFolderPassword(folderId, passwordSwitch, password, cookie);
      },
      [this](const std::string& answer) {
        const api::DiskAnswer parsed = api::ParseUnescapedAnswer(answer);
        if (api::AnswerStatus(parsed.Doc) != "1") {
          Inform(FailureMessage(answer, parsed.Doc));
          return;
        }
        ShowToast(0, 0, parsed.Text);
        accept();
      });
}

}  // namespace qitong::ui
