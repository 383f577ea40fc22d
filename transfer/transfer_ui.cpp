// TransferUi: the do-nothing defaults of what the transfer code shows and asks.
#include "transfer/transfer_ui.h"

#include "core/text.h"

namespace qitong::transfer {

// Gives a front end neutral answers for whatever it does not override: notices are dropped, a
// question counts as No and the directory chooser as cancelled. Two defaults do more.
// DownloadLinkDead works through the virtual clipboard and message calls, so overriding those is
// enough to make it visible, and the fixed download directory is kept here under a mutex because
// several threads may use it.
void TransferUi::ShowMessage(const std::string&, const std::string&, MessageIcon) {}
bool TransferUi::AskYesNo(const std::string&, const std::string&, MessageIcon) { return false; }
void TransferUi::SetClipboardText(const std::string&) {}
void TransferUi::PlaySound(SoundId) {}
std::optional<std::string> TransferUi::ChooseSaveDirectory() { return std::nullopt; }
void TransferUi::ProcessEvents() {}
void TransferUi::SetTabCount(int, const std::string&, int) {}
void TransferUi::SetStatusText(int, const std::string&) {}
void TransferUi::SetStatusTip(int, const std::string&) {}
void TransferUi::SetDownloadCommands(bool, bool) {}
void TransferUi::ProgressShown(const ProgressView&) {}
void TransferUi::DownloadFailed(const std::string&, const std::string&) {}

void TransferUi::DownloadLinkDead(const std::string& link, const std::string& password,
                                  const std::string& errorText) {
  using core::literals::operator""_gbk;
  // Copied before the message box opens, since the box says the link has already been copied and
  // may block until it is dismissed.
  SetClipboardText(password.empty() ? link : "链接:"_gbk + link + "\r\n密码:"_gbk + password);
  ShowMessage("下载文件失败，下载地址已失效！\r\n链接:"_gbk + link + "\r\n密码:"_gbk + password +
                  "\r\n下载地址已复制，请手动打开网页粘贴下载地址进行查看!\r\n"_gbk + errorText,
              std::string(), MessageIcon::kNone);
}

std::string TransferUi::FixedDownloadDirText() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made while the lock is held, so a concurrent set cannot change the text halfway
  // through.
  return fixedDownloadDir_;
}

void TransferUi::SetFixedDownloadDirText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  fixedDownloadDir_ = text;
}

void TransferUi::ShowUploadRow(int) {}
void TransferUi::SetUploadButtonEnabled(bool) {}
void TransferUi::RefreshDiskBrowser() {}

}  // namespace qitong::transfer
