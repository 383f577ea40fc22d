// EditFileWindow: its controls, the loading of the description and the save handler.
#include "ui/edit_file_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "api/disk_answer.h"
#include "api/file_operations.h"
#include "core/app_state.h"
#include "ui/disk_browser.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

EditFileWindow::EditFileWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("修改文件"), 350, 300) {
  setObjectName(QStringLiteral("EditFileWindow"));
  标签1 = AddLabel(QStringLiteral("标签1"), QStringLiteral("文件名称："), 24, 16, 184, 24);
  编辑框_文件名称 = AddLineEdit(QStringLiteral("编辑框_文件名称"), 22, 40, 300, 32);
  编辑框_文件名称->setReadOnly(true);
  标签2 = AddLabel(QStringLiteral("标签2"), QStringLiteral("文件备注："), 24, 80, 184, 24);
  编辑框_文件备注 = AddTextBox(QStringLiteral("编辑框_文件备注"), 22, 104, 300, 112);
  标签3 = AddLabel(QStringLiteral("标签3"), QStringLiteral("可选项，建议160字数以内。"), 24, 232,
                   152, 24);
  按钮_保存 = AddButton(QStringLiteral("按钮_保存"), QStringLiteral("保存"), 216, 224, 104, 32);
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
  const std::string description = FromQString(FromEditBox(编辑框_文件备注->toPlainText()));
  const std::string cookie = core::App().SessionCookie;
  RunRequest(
      按钮_保存,
      [fileId, description, cookie] {
        return api::SetFileDescription(fileId, description, cookie);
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
