// EditFolderWindow: the loading of the folder and the save request.
#include "ui/edit_folder_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/client.h"
#include "api/folder_operations.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"

namespace qitong::ui {

// Loads a folder's name and description into the edit boxes and sends the edited pair back.
// OnOpened puts the folder ID into the name box's tag before requesting the details, and Save
// takes the ID from that tag, not from the context row. The members initialised here are further
// names for the base class's widgets.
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
  // The request lambda captures an ID copy and this pointer, not the window, so it reads no
  // widget; the client must outlive the request.
  api::Client* client = &Main().Client();
  RunRequest(
      按钮_保存, [folderId, client] { return client->FolderInfo(folderId); },
      [this](const api::Result<api::FolderDetails>& info) {
        if (!info && !info.Error().Refused()) {
          Inform(FailureText(info.Error()));
          reject();
          return;
        }
        // A refusal passes the check above and ends here silently. Testing !info first keeps
        // Exists from being called on a failed result.
        if (!info || !info->Exists()) {
          reject();  // the folder is gone (the service says so, or names no folder)
          return;
        }
        编辑框_文件夹名称->setText(ToQString(info->Name));
        编辑框_文件夹备注->setPlainText(ForEditBox(ToQString(info->Description)));
      });
}

void EditFolderWindow::Save() {
  const std::string folderId = Tag(编辑框_文件夹名称);
  const std::string name = FromQString(编辑框_文件夹名称->text());
  const std::string description = DescriptionText();
  api::Client* client = &Main().Client();
  SaveEdit([folderId, name, description, client] {
    return client->EditFolder(folderId, name, description);
  });
}

}  // namespace qitong::ui
