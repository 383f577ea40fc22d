// GuiTransferEvents: the transfer services' events as signals and dialog-service requests.
#include "ui/gui_transfer_events.h"

#include <QDir>
#include <QWidget>

#include "ui/dialog_service.h"
#include "ui/service_messages.h"
#include "ui/sound_player.h"
#include "ui/text_codec.h"

namespace qitong::ui {

// Turns transfer events into Qt signals, sounds and dialog requests, converting the texts to
// QString on the way. Signals are still emitted once closing_ is set, whereas the calls that would
// open a dialog return early. The fixed download location is shared between threads:
// RememberFixedDownloadDir writes it and FixedDownloadDir copies it out, both under mutex_.
GuiTransferEvents::GuiTransferEvents(QWidget* owner, QObject* parent)
    : QObject(parent), owner_(owner) {}

void GuiTransferEvents::RememberFixedDownloadDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  fixedDownloadDir_ = dir;
}

void GuiTransferEvents::RunStateChanged(transfer::RunState state) {
  emit RunStateSignal(static_cast<int>(state));
}

void GuiTransferEvents::ItemStarted(const transfer::DownloadItem& item) {
  // A TotalBytes of zero or below is sent as 0, the signal's value for an unknown length, so -1
  // also arrives as 0.
  emit DownloadStarted(ToQString(item.FileName), item.ReceivedBytes,
                       item.TotalBytes > 0 ? item.TotalBytes : 0,
                       ToQString(transfer::ShownSizeText(item)));
}

void GuiTransferEvents::Progress(const transfer::ProgressSnapshot& progress) {
  emit DownloadProgress(ToQString(progress.FileName), progress.Total, progress.Received,
                        progress.Speed, progress.Final);
}

void GuiTransferEvents::ItemFinished(const transfer::DownloadItem& item) {
  PlaySound(Sound::Downloaded);
  emit DownloadFinished(ToQString(item.FileName));
}

void GuiTransferEvents::ItemFailed(const transfer::DownloadItem& item) {
  emit DownloadFailed(ToQString(item.FileName),
                      ToQString(item.FailureReason.empty() ? item.FailureText : item.FailureReason));
}

void GuiTransferEvents::LinkDead(const transfer::DownloadItem& item, const std::string&) {
  emit DownloadFailed(ToQString(item.FileName), ToQString(item.FailureText));
}

void GuiTransferEvents::ItemStarted(int index, const transfer::UploadItem&) {
  emit UploadRowShown(index);
}

void GuiTransferEvents::ItemProgress(const transfer::UploadProgress& progress) {
  emit UploadProgressChanged(progress.ItemId, ToQString(progress.FileName), progress.Total,
                             progress.Sent, progress.Speed, progress.Final);
}

void GuiTransferEvents::ItemAnswered(const transfer::UploadItem&,
                                     const api::Result<api::Done>& result) {
  // A refusal also plays the sound, because the service did answer; an upload that got no answer
  // stays silent.
  if (result || result.Error().Refused()) PlaySound(Sound::Uploaded);
}

std::optional<std::string> GuiTransferEvents::ChooseSaveDirectory() {
  // The caller gets the same empty result here as when the user cancels the chooser.
  if (closing_) return std::nullopt;
  // The chooser opens where the fixed location points, else in the home directory.
  QString start = ToQString(FixedDownloadDir());
  if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  const QString chosen = Dialogs().ChooseDirectory(owner_, QStringLiteral("请选择保存位置"), start);
  if (chosen.isEmpty()) return std::nullopt;
  std::string directory = FromQString(chosen);
  // "D:/files" becomes "D:/files/", while "D:/" stays as it is. Testing the last byte works in
  // code page 936 because the second byte of a two-byte character is never '/'.
  if (directory.back() != '/') directory.push_back('/');
  return directory;
}

std::string GuiTransferEvents::FixedDownloadDir() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made while the lock is held, so the caller can use it freely while another thread
  // changes the location.
  return fixedDownloadDir_;
}

void GuiTransferEvents::SetFixedDownloadDir(const std::string& dir) {
  // Stored before the signal, so a receiver that asks for the location sees the new one. The lock
  // is already released when the signal goes out; a directly connected slot may therefore call
  // back without deadlocking on the non-recursive mutex.
  RememberFixedDownloadDir(dir);
  emit FixedDownloadDirChanged(ToQString(dir));
}

void GuiTransferEvents::Refused(transfer::QueueRefusal why, const std::string& directory) {
  if (closing_) return;
  (void)why;  // kUnusableDirectory is the one refusal
  const QString text = QStringLiteral("该位置不能进行保存\r\n") + ToQString(directory);
  Dialogs().Message(owner_, QStringLiteral("提示"), text, MessageIcon::Information);
}

namespace {

QString FailureReason(const std::optional<api::ServiceError>& error) {
  // The conditional applies to the whole && expression, so *error is read only when an error is
  // present. No error, or one that is neither a refusal nor an unreachable service, gives the
  // general text.
  return error && (error->Refused() || error->Unreachable()) ? FailureText(*error)
                                                             : QStringLiteral("获取文件信息失败");
}

}  // namespace

void GuiTransferEvents::FilesFailed(const std::vector<transfer::FailedFile>& files) {
  if (closing_ || files.empty()) return;
  // A single failure gets the box that names the file, without a count or list.
  if (files.size() == 1) {
    FileFailed(files.front().fileName, files.front().error);
    return;
  }
  constexpr std::size_t kListed = 10;
  QString text = QStringLiteral("有 %1 个文件没有加入下载列表：").arg(files.size());
  // With 12 files the heading says 12, the first 10 are listed and the ellipsis line follows; with
  // exactly 10 there is no ellipsis.
  for (std::size_t i = 0; i < files.size() && i < kListed; ++i) {
    text += QStringLiteral("\r\n") + ToQString(files[i].fileName) + QStringLiteral("：") +
            FailureReason(files[i].error);
  }
  if (files.size() > kListed) text += QStringLiteral("\r\n……");
  Dialogs().Message(owner_, QStringLiteral("提示"), text, MessageIcon::Warning);
}

void GuiTransferEvents::FileFailed(const std::string& fileName,
                                   const std::optional<api::ServiceError>& error) {
  if (closing_) return;
  const QString reason = FailureReason(error);
  Dialogs().Message(
      owner_, QStringLiteral("提示"),
      QStringLiteral("下载\"") + ToQString(fileName) + QStringLiteral("\"失败！\r\n") + reason,
      MessageIcon::Warning);
}

void GuiTransferEvents::TreeShort(const std::string& folderName, const api::ServiceError& why) {
  if (closing_) return;
  // The service's own words come first. A refusal with an empty message falls through to the
  // reason text, and to the fixed wording if the reason is unknown.
  const QString reason = why.Refused() && !why.Message.empty() ? ToQString(why.Message)
                         : why.Reason != api::NoAnswerReason::kUnknown
                             ? ToQString(why.ReasonText)
                             : QStringLiteral("服务没有应答");
  Dialogs().Message(owner_, QStringLiteral("提示"),
                    QStringLiteral("文件夹\"") + ToQString(folderName) +
                        QStringLiteral("\"的列表不完整，已列出的文件已加入下载列表。\r\n") + reason,
                    MessageIcon::Warning);
}

}  // namespace qitong::ui
