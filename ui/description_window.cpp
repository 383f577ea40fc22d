// DescriptionWindow: the name and description controls and the edit windows' save handler.
#include "ui/description_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/client.h"
#include "ui/disk_browser.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

DescriptionWindow::DescriptionWindow(MainWindow& main, const QString& caption,
                                     const QString& objectName, const QString& noun)
    : DiskWindow(main, caption, 350, 300),
      nameLabel_(
          AddLabel(QStringLiteral("标签1"), noun + QStringLiteral("名称："), 24, 16, 184, 24)),
      nameBox_(AddLineEdit(QStringLiteral("编辑框_") + noun + QStringLiteral("名称"), 22, 40, 300,
                           32, kTopWide)),
      descriptionLabel_(
          AddLabel(QStringLiteral("标签2"), noun + QStringLiteral("备注："), 24, 80, 184, 24)),
      descriptionBox_(AddTextBox(QStringLiteral("编辑框_") + noun + QStringLiteral("备注"), 22, 104,
                                 300, 112, kAllEdges)),
      hintLabel_(AddLabel(QStringLiteral("标签3"), QStringLiteral("可选项，建议160字数以内。"), 24,
                          232, 152, 24, kBottomLeft)),
      saveButton_(AddButton(QStringLiteral("按钮_保存"), QStringLiteral("保存"), 216, 224, 104, 32,
                            kBottomRight)) {
  setObjectName(objectName);
  nameLabel_->setBuddy(nameBox_);
  descriptionLabel_->setBuddy(descriptionBox_);
  UseAsSaveButton(saveButton_);
  // The hint says what the description box takes; read with it.
  descriptionBox_->setAccessibleDescription(hintLabel_->text());
  nameBox_->setFocus();
}

std::string DescriptionWindow::DescriptionText() const {
  return FromQString(FromEditBox(descriptionBox_->toPlainText()));
}

void DescriptionWindow::SaveEdit(std::function<api::Result<api::Done>()> request) {
  RunRequest(saveButton_, std::move(request), [this](const api::Result<api::Done>& result) {
    // No answer, or one that is not the service's, is a failure, not a success without a
    // status.
    if (!result) {
      Inform(FailureText(result.Error()));
      return;
    }
    ShowToast(0, 0, DoneText(*result));
    Main().Disk().Refresh();
    accept();
  });
}

}  // namespace qitong::ui
