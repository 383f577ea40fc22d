// GuiTransferEvents: the transfer services' events carried to the windows on the GUI thread,
// and the questions of the disk list's "下载文件" answered there.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "transfer/download_queue.h"
#include "transfer/transfer_events.h"

class QWidget;

namespace qitong::ui {

// Thread rules: every event may arrive on any thread (the download and upload workers, the
// handlers' background work). Nothing here touches a widget off the GUI thread: the events
// become signals, which reach receivers on the GUI thread queued and in the order they were
// made; message boxes and the directory chooser go through the dialog service, which carries
// them to the GUI thread and blocks the calling worker until answered. Texts are turned into
// QString here; the wording of boxes is chosen here, the status bar's by the main window.
class GuiTransferEvents : public QObject,
                          public transfer::DownloadEvents,
                          public transfer::UploadEvents,
                          public transfer::QueueQuestions {
  Q_OBJECT
 public:
  // `owner` is the window that message boxes belong to (it owns this object and outlives every
  // call); it may be null.
  explicit GuiTransferEvents(QWidget* owner, QObject* parent = nullptr);

  // Once closing, message boxes and the chooser are no longer shown, so that a worker being
  // stopped during the window's destruction never waits for the user.
  void SetClosing(bool closing) { closing_ = closing; }

  // Keeps the location text for FixedDownloadDir without telling the window (the window calls
  // this when its edit box changes). Code page 936.
  void RememberFixedDownloadDir(const std::string& dir);

  // DownloadEvents and UploadEvents (one object serves one service: the main window's the
  // download service, the upload window's its upload service).
  void RunStateChanged(transfer::RunState state) override;

  // DownloadEvents.
  void ItemStarted(const transfer::DownloadItem& item) override;
  void Progress(const transfer::ProgressSnapshot& progress) override;
  void ItemFinished(const transfer::DownloadItem& item) override;
  void ItemFailed(const transfer::DownloadItem& item) override;
  void LinkDead(const transfer::DownloadItem& item, const std::string& reason) override;
  // A dead link needs no box: its row stays in the list and says why (a folder tree with many
  // dead links would otherwise ask the user once per file), and the clipboard is left alone.

  // UploadEvents.
  void ItemStarted(int index, const transfer::UploadItem& item) override;
  void ItemProgress(const transfer::UploadProgress& progress) override;
  void ItemAnswered(const transfer::UploadItem& item,
                    const api::Result<api::Done>& result) override;

  // QueueQuestions.
  std::optional<std::string> ChooseSaveDirectory() override;
  std::string FixedDownloadDir() override;
  void SetFixedDownloadDir(const std::string& dir) override;
  void Refused(transfer::QueueRefusal why, const std::string& directory) override;
  void FileFailed(const std::string& fileName,
                  const std::optional<api::ServiceError>& error) override;
  // One box for the failed files of a folder tree: how many, and the first of them with why.
  void FilesFailed(const std::vector<transfer::FailedFile>& files) override;
  void TreeShort(const std::string& folderName, const api::ServiceError& why) override;

 signals:
  // transfer::RunState as int.
  void RunStateSignal(int state);
  // A download begins: `received` bytes are there already, `total` is its length when known
  // (else 0) and `sizeText` its size as the list shows it.
  void DownloadStarted(const QString& fileName, qint64 received, qint64 total,
                       const QString& sizeText);
  // One progress refresh: total is 0 when the server announced no length.
  void DownloadProgress(const QString& fileName, qint64 total, qint64 received, qint64 speed,
                        bool final);
  // A download failed (its transfer, or its link gave no address): the file's name and why.
  void DownloadFailed(const QString& fileName, const QString& reason);
  // A download arrived whole and moved to the completed list.
  void DownloadFinished(const QString& fileName);
  void UploadRowShown(int index);
  // One progress refresh of the file being uploaded (the upload list's item `itemId`).
  void UploadProgressChanged(quint64 itemId, const QString& fileName, qint64 total, qint64 sent,
                             qint64 speed, bool final);
  void FixedDownloadDirChanged(const QString& dir);

 private:
  QWidget* const owner_;
  std::atomic<bool> closing_{false};
  std::mutex mutex_;
  std::string fixedDownloadDir_;
};

}  // namespace qitong::ui
