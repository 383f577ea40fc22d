// DownloadItem and UploadItem: one task of a transfer list as values (sizes as byte counts, a
// state), and the texts the lists show for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qitong::transfer {

// Where a task stands. Every decision of the workers and the windows is made on this, never on
// the text a cell shows.
enum class ItemState {
  kWaiting,  // queued, not started in this run
  kRunning,  // being transferred now
  kDone,     // transferred whole
  kStopped,  // stopped by the user, partial file kept
  kFailed,   // the transfer failed; FailureText says why
};

// TotalBytes before the transfer has measured the file: the size the listing gave is shown.
inline constexpr std::int64_t kSizeNotMeasured = -1;
// TotalBytes of a transfer whose server announced no length.
inline constexpr std::int64_t kSizeNotAnnounced = -2;

// One row of the download list or the completed list. Texts are code page 936.
struct DownloadItem {
  std::uint64_t Id = 0;  // given by the list; stays for the item's life there
  int Serial = 0;        // 序号 as shown (0: none yet)
  std::string FileName;
  // The size as the share page or the disk listing wrote it ("1.2 M"); shown while TotalBytes is
  // kSizeNotMeasured. Empty: "等待计算".
  std::string ListedSize;
  std::int64_t TotalBytes = kSizeNotMeasured;
  std::int64_t ReceivedBytes = 0;
  ItemState State = ItemState::kWaiting;
  std::string FailureText;  // kFailed: why, as the row shows it
  // kFailed: the reason in plain words (TransferOutcome::UserText), when the transfer told it;
  // shown beside the state, never saved.
  std::string FailureReason;
  std::string ShareLink;    // duplicates are found on this
  std::string Password;
  std::string SaveDir;     // ends with "/"
  std::string DirectLink;  // used only when ShareLink is empty
  // Bytes per second of the running transfer at its last refresh; 0 when it is not running.
  // Shown, never saved.
  std::int64_t Speed = 0;
  // Stopped on its own ("停止此任务"): the worker leaves it out until it is started again.
  // Never saved (a new session starts with no item held).
  bool Held = false;
  // Stopped, and started again ("开始此任务"): waits for its turn in the run. Never saved.
  bool Queued = false;
};

// One row of the upload list.
struct UploadItem {
  std::uint64_t Id = 0;
  int Serial = 0;
  std::string FileName;  // without directory
  std::int64_t SizeBytes = 0;
  std::string Directory;  // ends with "/"
  std::string FolderId;   // the disk folder the file goes to
  ItemState State = ItemState::kWaiting;
  // kRunning: bytes of the file sent so far and the average speed of this file in bytes per
  // second (both 0 until the first progress refresh).
  std::int64_t SentBytes = 0;
  std::int64_t Speed = 0;
  // kDone: the service's message; kFailed: the service's refusal or why the file was not sent;
  // kStopped: empty (the row says the upload was cancelled).
  std::string Message;
};

// A new download task, waiting.
DownloadItem WaitingDownload(std::string fileName, std::string listedSize, std::string shareLink,
                             std::string password, std::string saveDir, std::string directLink);

// --- The texts of the lists (code page 936) ---
// 序号: the decimal of Serial, empty for 0.
std::string SerialText(int serial);
// 文件大小 as saved: FormatSize(TotalBytes) once measured; "未知" when the server announced no
// length; before that the listed size as it was listed, or "等待计算" when there is none.
std::string SizeText(const DownloadItem& item);
// 文件大小 as the lists show it: as SizeText, but a listed size ("1.0 G", "12.5 K") is written
// as FormatSize writes sizes ("1 GB", "12.5 KB"), so the cell keeps one form from the queue to
// the measured size. A listed text that names no size is shown as it is.
std::string ShownSizeText(const DownloadItem& item);
// 下载进度: "等待下载"; the percent received (or the bytes received when the length is unknown)
// while running or stopped; "100%" when done; the failure text when failed.
std::string ProgressText(const DownloadItem& item);
// 下载进度 as the lists show it: ProgressText, "已停止" for a held item that has not started,
// and for the running item its speed and the time left when they are known
// ("45.5%  1.2 MB/s  剩余 3:12").
std::string ShownProgressText(const DownloadItem& item);
// The running item's speed and time left ("1.2 MB/s  剩余 3:12"; the time only when the length
// is known); empty when the item is not running or no speed is known yet.
std::string RunningFiguresText(const DownloadItem& item);
// 状态, the lists' status column: "等待", "已停止" (stopped or held), "正在下载", "已完成", or
// "失败：" and the failure text.
std::string StatusText(const DownloadItem& item);
// The failure text of an item whose share link gave no address: "下载地址已失效", then the
// resolver's reason after "：" when there is one (line breaks become spaces).
std::string LinkDeadText(std::string_view reason);
// 上传状态: "等待上传", "正在上传", "上传已取消", or the message.
std::string UploadStateText(const UploadItem& item);

// The fixed texts.
std::string WaitingDownloadText();                        // 等待下载
std::string WaitingSizeText();                            // 等待计算
std::string UnknownSizeText();                            // 未知
std::string UploadWaitingText();                          // 等待上传
std::string UploadRunningText();                          // 正在上传
std::string UploadUnknownText();                          // 上传异常，未知状态
std::string UploadCancelledText();                        // 上传已取消
std::string UploadSizeOutOfRangeText(std::int64_t size);  // 文件尺寸超出范围(size)

// The byte count that FormatSize writes as `text` ("1.5 MB" gives 1,572,864; "1024 KB" gives
// 1,048,575); -1 when FormatSize writes no byte count so.
std::int64_t BytesOfSizeText(std::string_view text);

// A size as a listing writes it ("823 B", "12.5 K", "1.2 M", "1.0 G"; "KB", "MB", "GB" too;
// spaces around it ignored): the number, the decimals it was written with and the bytes of its
// unit. nullopt for a text that names no size.
struct ListedSizeAmount {
  double Value = 0;
  int Decimals = 0;
  double UnitBytes = 1;
  // The bytes the text names, unrounded (the caller rounds as it needs).
  double Bytes() const { return Value * UnitBytes; }
};
std::optional<ListedSizeAmount> ReadListedSize(std::string_view text);
// A received byte count that PercentText(received, total) writes as `text`; -1 when none does.
std::int64_t ReceivedOfPercentText(std::string_view text, std::int64_t total);

// --- Local files ---
// The longest file name the file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name a task's file gets on disk, as the file system holds it (UTF-8): `fileName` (code
// page 936) is converted first and the rule applies to what the converter made, so that no byte
// is read one way here and another way there: only the last component counts (everything up to
// the last "/" or "\\" is left out), control characters (C0, DEL, C1) are removed, an empty
// result, "." or ".." becomes "未知文件", and a name longer than `limit` bytes is cut at a
// character boundary, keeping its extension. So the file always lies in its save directory.
std::string LocalFileNameUtf8(std::string_view fileName, std::size_t limit = kMaxFileNameBytes);
// The same name in code page 936.
std::string SafeLocalFileName(std::string_view fileName);
// "name (n).ext" for the UTF-8 file name `utf8Name`, within `limit` bytes.
std::string NumberedFileName(const std::string& utf8Name, int number,
                             std::size_t limit = kMaxFileNameBytes);
// `saveDir`, a "/" when it does not end with one, and SafeLocalFileName(fileName).
std::string LocalFileOf(std::string_view saveDir, std::string_view fileName);
std::string LocalFileOf(const DownloadItem& item);
// The full path of an upload's file.
std::string LocalFileOf(const UploadItem& item);

}  // namespace qitong::transfer
