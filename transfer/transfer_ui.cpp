// TransferUi: the do-nothing defaults of what the transfer code shows and asks.
#include "transfer/transfer_ui.h"

namespace qitong::transfer {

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

std::string TransferUi::FixedDownloadDirText() {
  std::lock_guard<std::mutex> lock(mutex_);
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
