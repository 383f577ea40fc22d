// NewFolderWindow: its controls and the create handler.
#include "ui/new_folder_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/disk_answer.h"
#include "api/folder_operations.h"
#include "core/app_state.h"
#include "ui/disk_browser.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

NewFolderWindow::NewFolderWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("新建文件夹"), 350, 300) {
  setObjectName(QStringLiteral("NewFolderWindow"));
  标签1 = AddLabel(QStringLiteral("标签1"), QStringLiteral("文件夹名称："), 24, 16, 184, 24);
  编辑框_文件夹名称 = AddLineEdit(QStringLiteral("编辑框_文件夹名称"), 22, 40, 300, 32);
  编辑框_文件夹名称->setText(QStringLiteral("新建文件夹"));
  标签2 = AddLabel(QStringLiteral("标签2"), QStringLiteral("文件夹备注："), 24, 80, 184, 24);
  编辑框_文件夹备注 = AddTextBox(QStringLiteral("编辑框_文件夹备注"), 22, 104, 300, 112);
  标签3 = AddLabel(QStringLiteral("标签3"), QStringLiteral("可选项，建议160字数以内。"), 24, 232,
                   152, 24);
  按钮_保存 = AddButton(QStringLiteral("按钮_保存"), QStringLiteral("保存"), 216, 224, 104, 32);
  connect(按钮_保存, &QPushButton::clicked, this, &NewFolderWindow::Save);
}

void NewFolderWindow::Save() {
  const int button = LastPathButton();
  const std::string parentId = Main().Disk().PathButtonFolderId(button);
  const std::string name = FromQString(编辑框_文件夹名称->text());
  const std::string description = FromQString(FromEditBox(编辑框_文件夹备注->toPlainText()));
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存,
      [parentId, name, description, cookie] {
        return api::CreateFolder(parentId, name, description, cookie);
      },
      [this, button](const std::string& answer) {
        const api::DiskAnswer parsed = api::ParseUnescapedAnswer(answer);
        if (api::AnswerStatus(parsed.Doc) != "1") {
          Inform(FailureMessage(answer, parsed.Doc));
          return;
        }
        ShowToast(0, 0, parsed.Text);
        Main().Disk().GoToPathButton(button);
        accept();
      });
}

}  // namespace qitong::ui
