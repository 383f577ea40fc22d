// TransferUi: what the transfer code shows and asks, as small calls that each front end (GUI,
// command line, tests) implements its own way.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace qitong::transfer {

enum class MessageIcon { kNone, kInformation, kWarning, kQuestion };
enum class SoundId { kNotice, kDelete, kDownloaded, kUploaded };

// The parts of the status bar 状态条_下载信息.
struct StatusPart {
  static constexpr int kState = 0;     // "正在下载", "下载完成", "已停止"
  static constexpr int kFileName = 1;  // the file being downloaded
  static constexpr int kSizes = 2;     // total/received, tooltip with the two byte counts
  static constexpr int kSpeed = 3;     // average speed
};

// One progress refresh of the running download, as the status bar and the row show it.
struct ProgressView {
  std::string fileName;
  std::int64_t total = 0;     // 0 when the server announced no size
  std::int64_t received = 0;  // bytes on disk
  std::int64_t speed = 0;     // average bytes per second of this transfer
  bool final = false;         // the last refresh of a finished file
};

// Thread rules: the workers call these from their own threads, the handlers from whatever
// thread runs them. An implementation must be thread-safe and must not call back into the
// transfer code from inside a call. The GUI forwards them to the user-interface thread (queued;
// ShowMessage, AskYesNo and ChooseSaveDirectory blocking until the user has answered). Texts are
// code page 936. Every call has a do-nothing default, so a front end overrides what it shows.
class TransferUi {
 public:
  virtual ~TransferUi() = default;

  // A message box with an OK button; returns when the user has dismissed it. An empty title
  // means the default title.
  virtual void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon);
  // A question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& title, MessageIcon icon);
  virtual void SetClipboardText(const std::string& text);
  virtual void PlaySound(SoundId sound);
  // The directory chooser (ends with "/"); nullopt when the user cancels.
  virtual std::optional<std::string> ChooseSaveDirectory();
  // Keeps the window painting during a long handler (the GUI may do nothing when the handler
  // already runs off the user-interface thread).
  virtual void ProcessEvents();

  // The main window: tab captions of pages 1 and 2, the status bar, the download commands.
  virtual void SetTabCount(int page, const std::string& word, int count);
  virtual void SetStatusText(int part, const std::string& text);
  virtual void SetStatusTip(int part, const std::string& tip);
  virtual void SetDownloadCommands(bool startEnabled, bool stopEnabled);
  // Called after each drawn progress refresh, with the values drawn (a terminal progress bar).
  virtual void ProgressShown(const ProgressView& view);
  // A transfer ended in a failure that keeps its row; `text` is the failure text.
  virtual void DownloadFailed(const std::string& fileName, const std::string& text);
  // The share link of a row could not be resolved, so the row is dropped; `errorText` is the
  // resolver's reason (may be empty). The default is the main window's way: the link (and the
  // password) go to the clipboard, then a message box says so (ShowMessage).
  virtual void DownloadLinkDead(const std::string& link, const std::string& password,
                                const std::string& errorText);

  // The location edit box 编辑框_固定下载储存位置. The default keeps the text here.
  virtual std::string FixedDownloadDirText();
  virtual void SetFixedDownloadDirText(const std::string& text);

  // The upload window and the disk browser.
  virtual void ShowUploadRow(int index);
  virtual void SetUploadButtonEnabled(bool enabled);
  virtual void RefreshDiskBrowser();

 private:
  std::mutex mutex_;
  std::string fixedDownloadDir_;
};

}  // namespace qitong::transfer
