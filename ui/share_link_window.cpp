// ShareLinkWindow: the link of a file or folder built from its information and copied.
#include "ui/share_link_window.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <optional>

#include "api/client.h"
#include "ui/main_window.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

// What the details request gave: the link text, or nothing when the item is gone.
struct ShareOutcome {
  // Travels with the result because the reply handler captures only the window and needs it to
  // choose the wording, even when there is no text.
  bool isFile = false;
  std::optional<std::string> text;
};

}  // namespace

ShareLinkWindow::ShareLinkWindow(MainWindow& main)
    : DiskWindow(main, QStringLiteral("外链地址分享"), 350, 203) {
  setObjectName(QStringLiteral("ShareLinkWindow"));
  标签1 = AddLabel(QStringLiteral("标签1"), QStringLiteral("文件夹外链："), 24, 16, 184, 24);
  编辑框_文件夹外链 = AddTextBox(QStringLiteral("编辑框_文件夹外链"), 22, 40, 300, 112, kAllEdges);
  编辑框_文件夹外链->setReadOnly(true);
  标签1->setBuddy(编辑框_文件夹外链);
}

void ShareLinkWindow::OnOpened() {
  // Without a context row nothing is requested: the window closes at once and Copied() stays
  // false.
  const std::optional<api::DiskRow> row = ContextRow();
  if (!row) {
    reject();
    return;
  }
  const bool isFile = !row->IsFolder();
  // The request lambda takes copies of the id and the flag plus the client pointer, so it uses
  // neither the row nor the window.
  const std::string id = row->Id;
  api::Client* client = &Main().Client();
  RunRequest(
      nullptr,
      [isFile, id, client]() -> api::Result<ShareOutcome> {
        ShareOutcome outcome;
        outcome.isFile = isFile;
        if (isFile) {
          const api::Result<api::FileDetails> info = client->FileInfo(id);
          if (!info) return info.Error();
          // An item that is gone is not an error here: the outcome succeeds with no text, which
          // the handler reports separately from a failed request.
          if (info->Exists()) outcome.text = info->Link().FileText();
        } else {
          const api::Result<api::FolderDetails> info = client->FolderInfo(id);
          if (!info) return info.Error();
          if (info->Exists()) outcome.text = info->Link().FolderText();
        }
        return outcome;
      },
      [this](const api::Result<ShareOutcome>& result) {
        if (!result) {
          Inform(FailureText(result.Error()));
        } else if (!result->text) {
          Inform(result->isFile ? QStringLiteral("文件不存在!") : QStringLiteral("文件夹不存在!"));
        } else {
          ShowAndCopy(result->isFile ? QStringLiteral("文件外链") : QStringLiteral("文件夹外链"),
                      ToQString(*result->text));
        }
        // Reached after a failure, a missing item and a copied link alike, so the dialog result
        // cannot tell them apart; Copied() can.
        reject();
      });
}

void ShareLinkWindow::ShowAndCopy(const QString& label, const QString& linkText) {
  // Only the box gets the ForEditBox form; the clipboard is filled from linkText itself.
  编辑框_文件夹外链->setPlainText(ForEditBox(linkText));
  标签1->setText(label);
  SetClipboardText(FromQString(linkText));
  copied_ = true;
}

}  // namespace qitong::ui
