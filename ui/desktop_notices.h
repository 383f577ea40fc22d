// DesktopNotices: the desktop notifications at the end of download and upload runs, and the
// one-time hint that closing the main window leaves the program in the tray.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;

namespace qitong::ui {

class GuiTransferEvents;
class MainWindow;

// A notification as the desktop shows it.
struct DesktopNotice {
  QString Title;
  QString Text;
  bool Warning = false;  // something failed
};

// Where notices go. By default the tray icon's message, which Qt hands to the desktop's
// notification service; without a tray, the freedesktop notification service on the session bus
// directly. Tests record them with a function of their own (an empty one restores the default).
// GUI thread only.
void SetDesktopNoticeSinkForTesting(std::function<void(const DesktopNotice&)> sink);

enum class TransferKind { kDownload, kUpload };

// The counts of one run of a transfer worker, from its start to its end.
struct RunCounts {
  int Done = 0;
  QStringList Failed;  // the names of the files that failed, in the order they failed
};

// The text of the notice at the end of a run; no title (no notice) when nothing was done or
// failed. Pure.
DesktopNotice RunEndNotice(TransferKind kind, const RunCounts& counts);

// The body of a notice as the freedesktop notification service gets it: the text with "&", "<",
// ">" and quotes escaped, since servers may read the body as markup (links, images) and the text
// names files the service named. Pure.
QString NotificationBody(const DesktopNotice& notice);

// Lives as a child of the main window (at most one, Instance()). Not a flood: one notice per
// run of a worker that ends on its own, with the counts and the first failed names; a run that
// the user stopped (or the program's end stopped) says nothing. GUI thread only.
class DesktopNotices : public QObject {
  Q_OBJECT
 public:
  // Watches the download runs of `main` and its hiding to the tray.
  explicit DesktopNotices(MainWindow& main);
  ~DesktopNotices() override;
  static DesktopNotices* Instance();

  // Watches the runs of the transfer list that `model` shows (an ItemListModel) and whose worker
  // tells `events`: the items that reach kDone or kFailed while a run lasts are counted, and its
  // end (kFinished) gives one notice. The watch ends with the model or with this object.
  void WatchRuns(TransferKind kind, QAbstractItemModel& model, GuiTransferEvents& events);

  // The main window went to the tray on a close: the first time ever (remembered in the
  // configuration file, section "配置", key "托盘提示"), a notice says where it went.
  void HiddenToTray();

 private:
  void Show(const DesktopNotice& notice);

  MainWindow& main_;
  // The tray hint was shown or found shown in the configuration file: not looked up again.
  bool trayHintShown_ = false;
};

}  // namespace qitong::ui
