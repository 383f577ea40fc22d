// EditFileWindow: the loading of the description and the save request.
#include "ui/edit_file_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/client.h"
#include "api/file_operations.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

EditFileWindow::EditFileWindow(MainWindow& main)
    : DescriptionWindow(main, QStringLiteral("修改文件"), QStringLiteral("EditFileWindow"),
                        QStringLiteral("文件")),
      标签1(nameLabel_),
      编辑框_文件名称(nameBox_),
      标签2(descriptionLabel_),
      编辑框_文件备注(descriptionBox_),
      标签3(hintLabel_),
      按钮_保存(saveButton_) {
  编辑框_文件名称->setReadOnly(true);
  // The name cannot be changed here: the description is what the window is for.
  编辑框_文件备注->setFocus();
  connect(按钮_保存, &QPushButton::clicked, this, &EditFileWindow::Save);
}

void EditFileWindow::OnOpened() {
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row || row->IsFolder()) {
    reject();
    return;
  }
  SetTag(编辑框_文件名称, row->Id);
  const std::string fileId = row->Id;
  const QString name = ToQString(row->Title);
  api::Client* client = &Main().Client();
  RunRequest(
      按钮_保存, [fileId, client] { return client->FileDescription(fileId); },
      [this, name](const api::Result<std::string>& description) {
        if (!description) {
          // The service's message when it refused (its whole answer when it gave none);
          // otherwise why nothing could be read.
          ShowToast(0, 0, FailureText(description.Error()));
          reject();
          return;
        }
        编辑框_文件名称->setText(name);
        编辑框_文件备注->setPlainText(ForEditBox(ToQString(*description)));
      });
}

void EditFileWindow::Save() {
  const std::string fileId = Tag(编辑框_文件名称);
  const std::string description = DescriptionText();
  api::Client* client = &Main().Client();
  SaveEdit(
      [fileId, description, client] { return client->SetFileDescription(fileId, description); });
}

}  // namespace qitong::ui
