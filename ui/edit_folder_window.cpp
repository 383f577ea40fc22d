// EditFolderWindow: its controls, the loading of the folder and the save handler.
#include "ui/edit_folder_window.h"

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

EditFolderWindow::EditFolderWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("修改文件夹"), 350, 300) {
  setObjectName(QStringLiteral("EditFolderWindow"));
  标签1 = AddLabel(QStringLiteral("标签1"), QStringLiteral("文件夹名称："), 24, 16, 184, 24);
  编辑框_文件夹名称 = AddLineEdit(QStringLiteral("编辑框_文件夹名称"), 22, 40, 300, 32);
  标签2 = AddLabel(QStringLiteral("标签2"), QStringLiteral("文件夹备注："), 24, 80, 184, 24);
  编辑框_文件夹备注 = AddTextBox(QStringLiteral("编辑框_文件夹备注"), 22, 104, 300, 112);
  标签3 = AddLabel(QStringLiteral("标签3"), QStringLiteral("可选项，建议160字数以内。"), 24, 232,
                   152, 24);
  按钮_保存 = AddButton(QStringLiteral("按钮_保存"), QStringLiteral("保存"), 216, 224, 104, 32);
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
  const std::string description = FromQString(FromEditBox(编辑框_文件夹备注->toPlainText()));
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存,
      [folderId, name, description, cookie] {
        return api::EditFolder(folderId, name, description, cookie);
      },
      [this](const std::string& answer) {
        // No answer, or one that is not the service's, is a failure, not a success without a
        // status.
        const api::DiskAnswer parsed = api::ParseUnescapedAnswer(answer);
        if (!IsServiceAnswer(parsed.Doc)) {
          Inform(FailureMessage(answer, parsed.Doc));
          return;
        }
        if (parsed.Doc.GetText("zt", true) == "0") {
          Inform(api::AnswerMessage(parsed.Doc));
          return;
        }
        ShowToast(0, 0, parsed.Text);
        Main().Disk().Refresh();
        accept();
      });
}

}  // namespace qitong::ui
