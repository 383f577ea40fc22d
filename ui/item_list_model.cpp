// The columns of the transfer list models: the texts shown and the raw values behind them.
#include "ui/item_list_model.h"

#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include "transfer/format_size.h"
#include "ui/palette_colours.h"
#include "ui/text_codec.h"

namespace qitong::ui {

using transfer::DownloadItem;
using transfer::ItemState;
using transfer::UploadItem;

// The titles stand in the order of the column constants, because headerData looks them up by
// section number. The last one, 状态, belongs to kStatus, which follows the saved columns; a new
// column needs its title at the same position here.
QStringList DownloadColumns::Headers() {
  return {QStringLiteral("序号"),     QStringLiteral("文件名"),   QStringLiteral("文件大小"),
          QStringLiteral("下载进度"), QStringLiteral("文件外链"), QStringLiteral("文件密码"),
          QStringLiteral("保存位置"), QStringLiteral("文件直链"), QStringLiteral("状态")};
}

// Gives the text of a cell and of its tooltip, and Raw falls back on it for columns that have no
// number behind them. An unknown column gives an invalid QVariant.
QVariant DownloadColumns::Display(const DownloadItem& item, int column) {
  switch (column) {
    case kSerial:
      return ToQString(transfer::SerialText(item.Serial));
    case kFileName:
      return ToQString(item.FileName);
    case kFileSize:
      return ToQString(transfer::ShownSizeText(item));
    case kProgress:
      return ToQString(transfer::ShownProgressText(item));
    case kShareLink:
      return ToQString(item.ShareLink);
    case kPassword:
      return ToQString(item.Password);
    case kSaveDir:
      return ToQString(item.SaveDir);
    case kDirectLink:
      return ToQString(item.DirectLink);
    case kStatus:
      return ToQString(transfer::StatusText(item));
    default:
      return {};
  }
}

QVariant DownloadColumns::Raw(const DownloadItem& item, int column) {
  switch (column) {
    case kSerial:
      return item.Serial;
    case kFileSize:
      // A negative total counts as unknown and gives no value, while 0 is passed on as a real
      // size.
      return item.TotalBytes >= 0 ? QVariant(static_cast<qint64>(item.TotalBytes)) : QVariant();
    case kProgress:
      // Tested before the byte counts, so that a finished file of 0 bytes still has a full bar
      // instead of falling into the test for a missing total below.
      if (item.State == ItemState::kDone) return 1.0;
      if (item.State == ItemState::kWaiting) return {};
      // A failed row keeps its bar with the bytes it had, so that a failure mid-file does not
      // look like a file that never began.
      if (item.State == ItemState::kFailed && item.ReceivedBytes <= 0) return {};
      if (item.TotalBytes <= 0) return {};
      // Both counts become doubles first, since whole-number division would give 0 until the end:
      // 455 of 1000 bytes gives 0.455.
      return static_cast<double>(item.ReceivedBytes) / static_cast<double>(item.TotalBytes);
    default:
      return Display(item, column);
  }
}

QVariant DownloadColumns::Alignment(int) { return int(Qt::AlignLeft | Qt::AlignVCenter); }

// ItemListModel::data calls this only for the note column of a row without a note, and only with
// kBarText or kBarFigures, so whatever is not kBarText means the figures.
QVariant DownloadColumns::Bar(const DownloadItem& item, int role) {
  if (role == ItemRole::kBarText) {
    // The same rows for which Raw keeps a fraction: a failure at 300 of 1200 bytes shows a quarter
    // on its bar and the percentage with 失败 after it. A failure without bytes or without a known
    // total takes the ordinary progress text.
    if (item.State == ItemState::kFailed && item.TotalBytes > 0 && item.ReceivedBytes > 0) {
      return ToQString(transfer::PercentText(item.ReceivedBytes, item.TotalBytes)) +
             QStringLiteral("  失败");
    }
    return ToQString(transfer::ProgressText(item));
  }
  return ToQString(transfer::RunningFiguresText(item));
}

QVariant DownloadColumns::Foreground(const DownloadItem& item) {
  // An invalid value leaves the text colour to the view. For failed rows the palette is read on
  // each call, so a repaint after a palette change uses the new one.
  if (item.State != ItemState::kFailed) return {};
  return QBrush(FailureColour(QGuiApplication::palette()));
}

QStringList UploadColumns::Headers() {
  return {QStringLiteral("序号"),     QStringLiteral("文件名"),   QStringLiteral("文件大小"),
          QStringLiteral("上传状态"), QStringLiteral("文件路径"), QStringLiteral("文件夹ID")};
}

QVariant UploadColumns::Display(const UploadItem& item, int column) {
  switch (column) {
    case kSerial:
      return ToQString(transfer::SerialText(item.Serial));
    case kFileName:
      return ToQString(item.FileName);
    case kFileSize:
      return ToQString(transfer::FormatSize(item.SizeBytes));
    case kState:
      // The file being sent: how much of it and how fast, once the first figures are in.
      // Every byte sent is not yet an upload done: the service has still to answer.
      if (item.State == transfer::ItemState::kRunning && item.SizeBytes > 0 &&
          item.SentBytes >= item.SizeBytes) {
        return ToQString(transfer::UploadStateText(item)) + QStringLiteral("：等待服务器确认");
      }
      // Has to follow the test above, because a fully sent row would pass here too. With 400 of
      // 1000 bytes sent the row shows percentage and speed; with 0 sent it shows the state text
      // alone.
      if (item.State == transfer::ItemState::kRunning && item.SentBytes > 0) {
        return ToQString(transfer::UploadStateText(item) + " " +
                         transfer::PercentText(item.SentBytes, item.SizeBytes) + "  " +
                         transfer::SpeedText(item.Speed));
      }
      return ToQString(transfer::UploadStateText(item));
    case kFilePath:
      return ToQString(item.Directory);
    case kFolderId:
      return ToQString(item.FolderId);
    default:
      return {};
  }
}

QVariant UploadColumns::Raw(const UploadItem& item, int column) {
  switch (column) {
    case kSerial:
      return item.Serial;
    case kFileSize:
      return static_cast<qint64>(item.SizeBytes);
    case kState:
      // The running row's fraction sent, which draws its bar.
      if (item.State == transfer::ItemState::kRunning && item.SizeBytes > 0) {
        return static_cast<double>(item.SentBytes) / static_cast<double>(item.SizeBytes);
      }
      // Without a running transfer or a size to divide by, the value is text, so a reader of kRaw
      // in this column must expect either a double or a string.
      return Display(item, column);
    default:
      return Display(item, column);
  }
}

}  // namespace qitong::ui

namespace qitong::ui {

// headerData asks for this as well, so each title lines up with the cells below it.
QVariant UploadColumns::Alignment(int column) {
  const bool right = column == kFileSize || column == kState;
  return right ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace qitong::ui
