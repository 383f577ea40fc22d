// GuiTransferUi: the transfer code's calls as signals and dialog-service requests.
#include "ui/gui_transfer_ui.h"

#include <QDir>
#include <QWidget>

#include "ui/dialog_service.h"
#include "ui/sound_player.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

// Carries the transfer code's display calls and questions to the GUI, as signals for the former
// and blocking dialog requests for the latter. Texts are converted to QString before they leave,
// and a chosen directory is converted back. After closing_ is set, the dialog calls return at once
// with a neutral answer while the signals continue. The fixed location itself is kept by the
// TransferUi base class, and the override here adds the notification.
MessageIcon ToDialogIcon(transfer::MessageIcon icon) {
  switch (icon) {
    case transfer::MessageIcon::kInformation:
      return MessageIcon::Information;
    case transfer::MessageIcon::kWarning:
      return MessageIcon::Warning;
    case transfer::MessageIcon::kQuestion:
      return MessageIcon::Question;
    case transfer::MessageIcon::kNone:
      break;
  }
  // Reached for kNone and for a value outside the enumeration. Without a default case, compilers
  // can warn when a new icon is not handled.
  return MessageIcon::None;
}

}  // namespace

GuiTransferUi::GuiTransferUi(QWidget* owner, QObject* parent) : QObject(parent), owner_(owner) {}

void GuiTransferUi::RememberFixedDownloadDirText(const std::string& text) {
  // The qualified call bypasses the virtual override, which would emit FixedDownloadDirChanged and
  // send the window's own edit back to it.
  TransferUi::SetFixedDownloadDirText(text);
}

void GuiTransferUi::ShowMessage(const std::string& text, const std::string& title,
                                transfer::MessageIcon icon) {
  if (closing_) return;
  Dialogs().Message(owner_, ToQString(title), ToQString(text), ToDialogIcon(icon));
}

bool GuiTransferUi::AskYesNo(const std::string& text, const std::string& title,
                             transfer::MessageIcon icon) {
  // Closing counts as No, so the caller must treat false as the answer that changes nothing.
  if (closing_) return false;
  return Dialogs().Question(owner_, ToQString(title), ToQString(text), ToDialogIcon(icon));
}

void GuiTransferUi::SetClipboardText(const std::string& text) {
  // The clipboard belongs to the GUI thread, so the text is handed over by signal and may not be
  // there yet when this returns.
  emit ClipboardTextRequested(ToQString(text));
}

void GuiTransferUi::PlaySound(transfer::SoundId sound) {
  switch (sound) {
    case transfer::SoundId::kNotice:
      // The ui:: qualifier is needed: inside the class, a plain PlaySound finds this member, which
      // takes a SoundId, and hides the free function.
      ui::PlaySound(Sound::Notice);
      break;
    case transfer::SoundId::kDelete:
      ui::PlaySound(Sound::Delete);
      break;
    case transfer::SoundId::kDownloaded:
      ui::PlaySound(Sound::Downloaded);
      break;
    case transfer::SoundId::kUploaded:
      ui::PlaySound(Sound::Uploaded);
      break;
  }
}

std::optional<std::string> GuiTransferUi::ChooseSaveDirectory() {
  if (closing_) return std::nullopt;
  // The chooser opens where the fixed location points, else in the home directory.
  QString start = ToQString(FixedDownloadDirText());
  if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  const QString chosen = Dialogs().ChooseDirectory(owner_, QStringLiteral("请选择保存位置"), start);
  // Cancelling and closing look alike to the caller: both give no directory.
  if (chosen.isEmpty()) return std::nullopt;
  std::string directory = FromQString(chosen);
  // The result ends in a slash, so a file name can be appended directly; a root such as "D:/" does
  // not get a second one.
  if (directory.back() != '/') directory.push_back('/');
  return directory;
}

void GuiTransferUi::SetTabCount(int page, const std::string& word, int count) {
  emit TabCountChanged(page, ToQString(word), count);
}

void GuiTransferUi::SetStatusText(int part, const std::string& text) {
  emit StatusTextChanged(part, ToQString(text));
}

void GuiTransferUi::SetStatusTip(int part, const std::string& tip) {
  emit StatusTipChanged(part, ToQString(tip));
}

void GuiTransferUi::SetDownloadCommands(bool startEnabled, bool stopEnabled) {
  emit DownloadCommandsChanged(startEnabled, stopEnabled);
}

void GuiTransferUi::SetFixedDownloadDirText(const std::string& text) {
  // The base class stores the text first, so a receiver that reads it back on the signal gets the
  // new location.
  TransferUi::SetFixedDownloadDirText(text);
  emit FixedDownloadDirChanged(ToQString(text));
}

void GuiTransferUi::ShowUploadRow(int index) { emit UploadRowShown(index); }

void GuiTransferUi::SetUploadButtonEnabled(bool enabled) {
  emit UploadButtonEnabledChanged(enabled);
}

void GuiTransferUi::RefreshDiskBrowser() { emit DiskRefreshRequested(); }

}  // namespace qitong::ui
