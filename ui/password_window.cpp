// PasswordWindow: the password windows' controls, switch layout, link text, loading and saving.
#include "ui/password_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

constexpr int kWidth = 350;
constexpr int kFullHeight = 300;
constexpr int kShortHeight = 116;

}  // namespace

PasswordWindow::PasswordWindow(MainWindow& main, const PasswordWindowKind& kind)
    : DiskWindow(main, kind.caption, kWidth, kFullHeight),
      switch_(AddCheckBox(QStringLiteral("选择框_") + kind.noun + QStringLiteral("密码开关"),
                          QStringLiteral("密码开关"), 24, 16, 296, 24, kTopWide)),
      passwordBox_(AddLineEdit(QStringLiteral("编辑框_") + kind.noun + QStringLiteral("密码"), 22,
                               40, 300, 32, kTopWide)),
      linkLabel_(
          AddLabel(QStringLiteral("标签2"), kind.noun + QStringLiteral("外链："), 24, 80, 184, 24)),
      linkBox_(AddTextBox(QStringLiteral("编辑框_") + kind.noun + QStringLiteral("外链"), 22, 104,
                          300, 112, kAllEdges)),
      lengthLabel_(AddLabel(QStringLiteral("标签1"), QStringLiteral("密码长度在0到12位之间"), 24,
                            232, 144, 24, kBottomLeft)),
      saveButton_(AddButton(QStringLiteral("按钮_保存"), QStringLiteral("保存"), 216, 224, 104, 32,
                            kBottomRight)),
      kind_(kind) {
  setObjectName(kind.objectName);
  linkBox_->setReadOnly(true);
  linkLabel_->setBuddy(linkBox_);
  // No label stands beside the password box: the switch above it says what it is for.
  passwordBox_->setAccessibleName(kind.noun + QStringLiteral("密码"));
  passwordBox_->setAccessibleDescription(lengthLabel_->text());
  UseAsSaveButton(saveButton_);
  connect(switch_, &QCheckBox::clicked, this, &PasswordWindow::ApplyLayout);
  connect(passwordBox_, &QLineEdit::textChanged, this, &PasswordWindow::RebuildLinkText);
  connect(saveButton_, &QPushButton::clicked, this, &PasswordWindow::Save);
}

void PasswordWindow::ApplyLayout() {
  const bool checked = switch_->isChecked();
  // The height the user gave the full layout comes back with it.
  if (fullHeight_ == 0 || (!checked && height() > kShortHeight)) fullHeight_ = height();
  if (checked) {
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(kWidth, kFullHeight);
    resize(width(), std::max(kFullHeight, fullHeight_));
  } else {
    // Only the switch and the button are in view: growing taller would show empty space.
    setMinimumSize(kWidth, kShortHeight);
    setMaximumSize(QWIDGETSIZE_MAX, kShortHeight);
    resize(width(), kShortHeight);
  }
  // The window's height counts its client area here, not a caption as well: the controls under
  // the button would peek out of the short window.
  passwordBox_->setVisible(checked);
  for (QWidget* below : {static_cast<QWidget*>(linkLabel_), static_cast<QWidget*>(linkBox_),
                         static_cast<QWidget*>(lengthLabel_)}) {
    below->setVisible(checked);
  }
  Layout().SetPlace(saveButton_, QRect(216, checked ? 224 : 40, 104, 32));
  Layout().SetDesignSize(QSize(kWidth, checked ? kFullHeight : kShortHeight));
}

void PasswordWindow::RebuildLinkText() {
  linkBox_->setPlainText(ForEditBox(PasswordLinkText(Tag(linkBox_), passwordBox_->text())));
}

void PasswordWindow::OnOpened() {
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row || row->IsFolder() != kind_.forFolders) {
    reject();
    return;
  }
  SetTag(passwordBox_, row->Id);
  const std::string id = row->Id;
  api::Client* client = &Main().Client();
  RunRequest(
      saveButton_, [getInfo = kind_.GetInfo, client, id] { return getInfo(*client, id); },
      [this](const api::Result<PasswordDetails>& details) {
        if (!details) {
          Inform(FailureText(details.Error()));
          reject();
          return;
        }
        if (!details->link) {
          Inform(kind_.noun + QStringLiteral("不存在!"));
          reject();
          return;
        }
        switch_->setChecked(details->on);
        ApplyLayout();
        SetTag(linkBox_, *details->link);
        // Setting the password rebuilds the link text; rebuild it explicitly too, for a password
        // that stays unchanged (empty).
        passwordBox_->setText(ToQString(details->password));
        RebuildLinkText();
      });
}

void PasswordWindow::Save() {
  const bool on = switch_->isChecked();
  const std::string id = Tag(passwordBox_);
  const std::string password = FromQString(passwordBox_->text());
  api::Client* client = &Main().Client();
  RunRequest(
      saveButton_,
      [setPassword = kind_.SetPassword, client, id, on, password] {
        return setPassword(*client, id, on, password);
      },
      [this](const api::Result<api::Done>& saved) {
        if (!saved) {
          Inform(FailureText(saved.Error()));
          return;
        }
        ShowToast(0, 0, DoneText(*saved));
        accept();
      });
}

}  // namespace qitong::ui
