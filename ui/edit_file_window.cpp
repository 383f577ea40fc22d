// EditFileWindow: the loading of the description and the save request.
#include "ui/edit_file_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/disk_answer.h"
#include "api/file_operations.h"
#include "core/app_state.h"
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
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存, [fileId, cookie] { return api::GetFileDescription(fileId, cookie); },
      [this, name](const std::string& answer) {
        const api::DiskAnswer parsed = api::ParseUnescapedAnswer(answer);
        if (parsed.Doc.GetText("text").empty()) {
          ShowToast(0, 0,
                    IsServiceAnswer(parsed.Doc) ? ToQString(parsed.Text)
                                                : FailureMessage(answer, parsed.Doc));
          reject();
          return;
        }
        编辑框_文件名称->setText(name);
        编辑框_文件备注->setPlainText(ForEditBox(ToQString(parsed.Doc.GetText("info"))));
      });
}

void EditFileWindow::Save() {
  const std::string fileId = Tag(编辑框_文件名称);
  const std::string description = DescriptionText();
  const std::string cookie = core::App().SessionCookie;
  SaveEdit([fileId, description, cookie] {
    return api::SetFileDescription(fileId, description, cookie);
  });
}

}  // namespace qitong::ui
