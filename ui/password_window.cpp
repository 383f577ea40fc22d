// PasswordWindow: the password windows' controls, switch layout, link text, loading and saving.
#include "ui/password_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/disk_answer.h"
#include "core/app_state.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

PasswordWindow::PasswordWindow(MainWindow& main, const PasswordWindowKind& kind)
    : DiskWindow(main, kind.caption, 350, 300),
      switch_(AddCheckBox(QStringLiteral("选择框_") + kind.noun + QStringLiteral("密码开关"),
                          QStringLiteral("密码开关"), 24, 16, 296, 24)),
      passwordBox_(AddLineEdit(QStringLiteral("编辑框_") + kind.noun + QStringLiteral("密码"), 22,
                               40, 300, 32)),
      linkLabel_(
          AddLabel(QStringLiteral("标签2"), kind.noun + QStringLiteral("外链："), 24, 80, 184, 24)),
      linkBox_(AddTextBox(QStringLiteral("编辑框_") + kind.noun + QStringLiteral("外链"), 22, 104,
                          300, 112)),
      lengthLabel_(AddLabel(QStringLiteral("标签1"), QStringLiteral("密码长度在0到12位之间"), 24,
                            232, 144, 24)),
      saveButton_(
          AddButton(QStringLiteral("按钮_保存"), QStringLiteral("保存"), 216, 224, 104, 32)),
      kind_(kind) {
  setObjectName(kind.objectName);
  linkBox_->setReadOnly(true);
  connect(switch_, &QCheckBox::clicked, this, &PasswordWindow::ApplyLayout);
  connect(passwordBox_, &QLineEdit::textChanged, this, &PasswordWindow::RebuildLinkText);
  connect(saveButton_, &QPushButton::clicked, this, &PasswordWindow::Save);
}

void PasswordWindow::ApplyLayout() {
  ApplySwitchLayout(*this, switch_->isChecked(), *saveButton_, *passwordBox_,
                    {linkLabel_, linkBox_, lengthLabel_});
}

void PasswordWindow::RebuildLinkText() {
  linkBox_->setPlainText(
      ForEditBox(PasswordLinkText(ToQString(Tag(linkBox_)), passwordBox_->text())));
}

void PasswordWindow::OnOpened() {
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row || row->IsFolder() != kind_.forFolders) {
    reject();
    return;
  }
  SetTag(passwordBox_, row->Id);
  const std::string id = row->Id;
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      saveButton_, [getInfo = kind_.GetInfo, id, cookie] { return getInfo(id, cookie); },
      [this](const std::string& answer) {
        const core::JsonObject doc = api::ParseAnswer(answer);
        if (api::AnswerStatus(doc) != "1") {
          Inform(FailureMessage(answer, doc));
          reject();
          return;
        }
        const std::optional<std::string> link = kind_.LinkOf(doc);
        if (!link) {
          Inform(kind_.noun + QStringLiteral("不存在!"));
          reject();
          return;
        }
        switch_->setChecked(doc.GetText("info.onof") == "1");
        ApplyLayout();
        SetTag(linkBox_, *link);
        // Setting the password rebuilds the link text; rebuild it explicitly too, for a password
        // that stays unchanged (empty).
        passwordBox_->setText(ToQString(doc.GetText("info.pwd")));
        RebuildLinkText();
      });
}

void PasswordWindow::Save() {
  const std::string passwordSwitch = switch_->isChecked() ? "1" : "0";
  const std::string id = Tag(passwordBox_);
  const std::string password = FromQString(passwordBox_->text());
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      saveButton_,
      [setPassword = kind_.SetPassword, id, passwordSwitch, password, cookie] {
        return setPassword(id, passwordSwitch, password, cookie);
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
