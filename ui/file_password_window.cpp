// FilePasswordWindow: its controls, the loading of the file's password, the switch layout, the
// link text and the save handler.
#include "ui/file_password_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/disk_answer.h"
#include "api/file_operations.h"
#include "core/app_state.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

FilePasswordWindow::FilePasswordWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("设置文件密码"), 350, 300) {
  setObjectName(QStringLiteral("FilePasswordWindow"));
  选择框_文件密码开关 = AddCheckBox(QStringLiteral("选择框_文件密码开关"),
                                    QStringLiteral("密码开关"), 24, 16, 296, 24);
  编辑框_文件密码 = AddLineEdit(QStringLiteral("编辑框_文件密码"), 22, 40, 300, 32);
  标签2 = AddLabel(QStringLiteral("标签2"), QStringLiteral("文件外链："), 24, 80, 184, 24);
  编辑框_文件外链 = AddTextBox(QStringLiteral("编辑框_文件外链"), 22, 104, 300, 112);
  编辑框_文件外链->setReadOnly(true);
  标签1 =
      AddLabel(QStringLiteral("标签1"), QStringLiteral("密码长度在0到12位之间"), 24, 232, 144, 24);
  按钮_保存 = AddButton(QStringLiteral("按钮_保存"), QStringLiteral("保存"), 216, 224, 104, 32);
  connect(选择框_文件密码开关, &QCheckBox::clicked, this, &FilePasswordWindow::ApplyLayout);
  connect(编辑框_文件密码, &QLineEdit::textChanged, this, &FilePasswordWindow::RebuildLinkText);
  connect(按钮_保存, &QPushButton::clicked, this, &FilePasswordWindow::Save);
}

void FilePasswordWindow::ApplyLayout() {
  ApplySwitchLayout(*this, 选择框_文件密码开关->isChecked(), *按钮_保存, *编辑框_文件密码,
                    {标签2, 编辑框_文件外链, 标签1});
}

void FilePasswordWindow::RebuildLinkText() {
  编辑框_文件外链->setPlainText(
      ForEditBox(PasswordLinkText(ToQString(Tag(编辑框_文件外链)), 编辑框_文件密码->text())));
}

void FilePasswordWindow::OnOpened() {
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row || row->IsFolder()) {
    reject();
    return;
  }
  SetTag(编辑框_文件密码, row->Id);
  const std::string fileId = row->Id;
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存, [fileId, cookie] { return api::GetFileInfo(fileId, cookie); },
      [this](const std::string& answer) {
        const core::JsonObject doc = api::ParseAnswer(answer);
        if (api::AnswerStatus(doc) != "1") {
          Inform(FailureMessage(answer, doc));
          reject();
          return;
        }
        const std::string passwordOn = doc.GetText("info.onof");
        const std::string fileCode = doc.GetText("info.f_id");
        // Counted in characters, as the service's codes are ASCII.
        if (ToQString(fileCode).size() <= 2 || passwordOn.empty()) {
          Inform(QStringLiteral("文件不存在!"));
          reject();
          return;
        }
        选择框_文件密码开关->setChecked(passwordOn == "1");
        ApplyLayout();
        SetTag(编辑框_文件外链, doc.GetText("info['is_newd']") + "/" + fileCode);
        编辑框_文件密码->setText(ToQString(doc.GetText("info.pwd")));
        RebuildLinkText();
      });
}

void FilePasswordWindow::Save() {
  const std::string passwordSwitch = 选择框_文件密码开关->isChecked() ? "1" : "0";
  const std::string fileId = Tag(编辑框_文件密码);
  const std::string password = FromQString(编辑框_文件密码->text());
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存,
      [fileId, passwordSwitch, password, cookie] {
        return api::SetFilePassword(fileId, passwordSwitch, password, cookie);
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
