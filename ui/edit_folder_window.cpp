// EditFolderWindow: the loading of the folder and the save request.
#include "ui/edit_folder_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/disk_answer.h"
#include "api/folder_operations.h"
#include "core/app_state.h"
#include "ui/text_codec.h"

namespace qitong::ui {

EditFolderWindow::EditFolderWindow(MainWindow& main)
    : DescriptionWindow(main, QStringLiteral("修改文件夹"), QStringLiteral("EditFolderWindow"),
                        QStringLiteral("文件夹")),
      标签1(nameLabel_),
      编辑框_文件夹名称(nameBox_),
      标签2(descriptionLabel_),
      编辑框_文件夹备注(descriptionBox_),
      标签3(hintLabel_),
      按钮_保存(saveButton_) {
  connect(按钮_保存, &QPushButton::clicked, this, &EditFolderWindow::Save);
}

void EditFolderWindow::OnOpened() {
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row || !row->IsFolder()) {
    reject();
    return;
  }
  SetTag(编辑框_文件夹名称, row->Id);
  const std::string folderId = row->Id;
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存, [folderId, cookie] { return api::GetFolderInfo(folderId, cookie); },
      [this](const std::string& answer) {
        const core::JsonObject doc = api::ParseAnswer(answer);
        if (!IsServiceAnswer(doc)) {
          Inform(FailureMessage(answer, doc));
          reject();
          return;
        }
        const std::string name = doc.GetText("info.name");
        if (name.empty()) {
          reject();  // the folder is gone
          return;
        }
        编辑框_文件夹名称->setText(ToQString(name));
        编辑框_文件夹备注->setPlainText(ForEditBox(ToQString(doc.GetText("info.des"))));
      });
}

void EditFolderWindow::Save() {
  const std::string folderId = Tag(编辑框_文件夹名称);
  const std::string name = FromQString(编辑框_文件夹名称->text());
  const std::string description = DescriptionText();
  const std::string cookie = core::App().SessionCookie;
  SaveEdit([folderId, name, description, cookie] {
    return api::EditFolder(folderId, name, description, cookie);
  });
}

}  // namespace qitong::ui
