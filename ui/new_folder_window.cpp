// NewFolderWindow: the create handler.
#include "ui/new_folder_window.h"

#include <QLineEdit>
#include <QPushButton>

#include "api/client.h"
#include "api/folder_operations.h"
#include "ui/disk_browser.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

// Offers a proposed folder name and, on save, creates the folder on the service. The members
// declared here are further names for controls the base class already holds. Save collects its
// input from them, hands the call to RunRequest, and the result callback either reports the
// failure or refreshes the disk list and accepts.
NewFolderWindow::NewFolderWindow(MainWindow& main)
    : DescriptionWindow(main, QStringLiteral("新建文件夹"), QStringLiteral("NewFolderWindow"),
                        QStringLiteral("文件夹")),
      标签1(nameLabel_),
      编辑框_文件夹名称(nameBox_),
      标签2(descriptionLabel_),
      编辑框_文件夹备注(descriptionBox_),
      标签3(hintLabel_),
      按钮_保存(saveButton_) {
  编辑框_文件夹名称->setText(QStringLiteral("新建文件夹"));
  // Typing replaces the proposed name at once.
  编辑框_文件夹名称->selectAll();
  connect(按钮_保存, &QPushButton::clicked, this, &NewFolderWindow::Save);
}

void NewFolderWindow::Save() {
  // One index serves both the parent ID and the later GoToPathButton.
  const int button = LastPathButton();
  const std::string parentId = Main().Disk().PathButtonFolderId(button);
  const std::string name = FromQString(编辑框_文件夹名称->text());
  const std::string description = DescriptionText();
  api::Client* client = &Main().Client();
  RunRequest(
      按钮_保存,
      [parentId, name, description, client] {
        // Works only on copied values and the client pointer, so the request itself touches no
        // widget.
        return client->CreateFolder(parentId, name, description);
      },
      [this, button](const api::Result<api::Done>& created) {
        if (!created) {
          Inform(FailureText(created.Error()));
          return;
        }
        ShowToast(0, 0, DoneText(*created));
        Main().Disk().GoToPathButton(button);
        accept();
      });
}

}  // namespace qitong::ui
