// GuiTransferUi: what the transfer code shows and asks, carried to the main window's widgets on
// the GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <string>

#include "transfer/transfer_ui.h"

class QWidget;

namespace qitong::ui {

// Thread rules: every member may be called from any thread (the download and upload workers and
// the handlers' background work call them). Nothing here touches a widget off the GUI thread:
// the display calls become signals, which reach receivers on the GUI thread queued and in the
// order they were made; message boxes, questions and the directory chooser go through the dialog
// service, which carries them to the GUI thread and blocks the calling worker until answered.
// Texts from the transfer code are code page 936; signals carry them as QString.
class GuiTransferUi : public QObject, public transfer::TransferUi {
  Q_OBJECT
 public:
  // `owner` is the window that message boxes belong to (the main window, which owns this object
  // and outlives every call); it may be null.
  explicit GuiTransferUi(QWidget* owner, QObject* parent = nullptr);

  // Once closing, message boxes and questions are no longer shown (a question answers No), so
  // that a worker being stopped during the window's destruction never waits for the user.
  void SetClosing(bool closing) { closing_ = closing; }

  // Keeps the location text for FixedDownloadDirText without telling the window (the window
  // calls this when its edit box changes). Code page 936.
  void RememberFixedDownloadDirText(const std::string& text);

  void ShowMessage(const std::string& text, const std::string& title,
                   transfer::MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& title,
                transfer::MessageIcon icon) override;
  void SetClipboardText(const std::string& text) override;
  void PlaySound(transfer::SoundId sound) override;
  std::optional<std::string> ChooseSaveDirectory() override;
  void SetTabCount(int page, const std::string& word, int count) override;
  void SetStatusText(int part, const std::string& text) override;
  void SetStatusTip(int part, const std::string& tip) override;
  void SetDownloadCommands(bool startEnabled, bool stopEnabled) override;
  void SetFixedDownloadDirText(const std::string& text) override;
  void ShowUploadRow(int index) override;
  void SetUploadButtonEnabled(bool enabled) override;
  void RefreshDiskBrowser() override;

 signals:
  void TabCountChanged(int page, const QString& word, int count);
  void StatusTextChanged(int part, const QString& text);
  void StatusTipChanged(int part, const QString& tip);
  void DownloadCommandsChanged(bool startEnabled, bool stopEnabled);
  void FixedDownloadDirChanged(const QString& text);
  void ClipboardTextRequested(const QString& text);
  void UploadRowShown(int index);
  void UploadButtonEnabledChanged(bool enabled);
  void DiskRefreshRequested();

 private:
  QWidget* const owner_;
  std::atomic<bool> closing_{false};
};

}  // namespace qitong::ui
