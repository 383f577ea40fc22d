// DesktopNotices: the notices at the end of transfer runs and the tray hint, and where they go.
#include "ui/desktop_notices.h"

#include <QAbstractItemModel>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

#include <set>

#include "core/config.h"
#include "transfer/transfer_events.h"
#include "transfer/transfer_item.h"
#include "ui/gui_transfer_events.h"
#include "ui/item_list_model.h"
#include "ui/main_window.h"
#include "ui/system_tray.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

DesktopNotices* theDesktopNotices = nullptr;

// Failed files a notice names; the others are counted.
constexpr int kFailedNamesInNotice = 3;

std::function<void(const DesktopNotice&)>& DesktopNoticeSink() {
  static std::function<void(const DesktopNotice&)> sink;
  return sink;
}

// Straight to the freedesktop notification service, for a desktop without a tray. Nothing is
// waited for; without the service the notice is lost, as a tray message would be.
void NotifyOnSessionBus(const DesktopNotice& notice) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  call << QStringLiteral("栖桐云盘") << 0u << QString() << notice.Title << NotificationBody(notice)
       << QStringList() << QVariantMap() << -1;
  bus.asyncCall(call);
}

// Whether the tray icon's messages go to the freedesktop notification service: Qt's tray is a
// StatusNotifierItem on the session bus when a watcher is there, and then hands the message on
// as it is; its own balloon (an XEmbed tray) shows plain text.
bool TrayMessagesGoOverTheBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// The configuration key that says the tray hint was shown.
std::string TrayHintSection() { return FromQString(QStringLiteral("配置")); }
std::string TrayHintKey() { return FromQString(QStringLiteral("托盘提示")); }
std::string TrayHintShownValue() { return FromQString(QStringLiteral("真")); }

// The column that names the file in the list of `kind`.
constexpr int FileNameColumn(TransferKind kind) {
  return kind == TransferKind::kDownload ? DownloadColumns::kFileName : UploadColumns::kFileName;
}

// Counts the items of one list that end while a run of its worker lasts. A child of the model:
// it goes with it. The model's changes and the run states arrive queued on the GUI thread in the
// order the worker made them, so every item settled in a run is counted before its end arrives.
class TransferRunWatch : public QObject {
 public:
  TransferRunWatch(TransferKind kind, QAbstractItemModel& model, GuiTransferEvents& events,
                   std::function<void(const DesktopNotice&)> show)
      : QObject(&model), kind_(kind), model_(model), show_(std::move(show)) {
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
              if (running_) Count(topLeft.row(), bottomRight.row());
            });
    connect(&events, &GuiTransferEvents::RunStateSignal, this,
            [this](int state) { RunState(static_cast<transfer::RunState>(state)); });
  }

 private:
  void Count(int first, int last) {
    for (int row = first; row <= last; ++row) {
      const QModelIndex cell = model_.index(row, 0);
      const auto state = static_cast<transfer::ItemState>(cell.data(ItemRole::kState).toInt());
      const quint64 id = cell.data(ItemRole::kRowId).value<quint64>();
      if (state == transfer::ItemState::kDone && done_.insert(id).second) {
        ++counts_.Done;
      } else if (state == transfer::ItemState::kFailed && failed_.insert(id).second) {
        counts_.Failed << model_.index(row, FileNameColumn(kind_)).data(Qt::DisplayRole).toString();
      }
    }
  }
  void RunState(transfer::RunState state) {
    switch (state) {
      case transfer::RunState::kRunning:
        if (running_) return;
        running_ = true;
        counts_ = RunCounts();
        done_.clear();
        failed_.clear();
        break;
      case transfer::RunState::kStopping:
        break;
      case transfer::RunState::kFinished:
        if (running_) {
          const DesktopNotice notice = RunEndNotice(kind_, counts_);
          if (!notice.Title.isEmpty()) show_(notice);
        }
        running_ = false;
        break;
      case transfer::RunState::kStopped:
        running_ = false;  // the user's own doing: nothing to tell
        break;
    }
  }

  const TransferKind kind_;
  QAbstractItemModel& model_;
  std::function<void(const DesktopNotice&)> show_;
  bool running_ = false;
  RunCounts counts_;
  std::set<quint64> done_;
  std::set<quint64> failed_;
};

}  // namespace

void SetDesktopNoticeSinkForTesting(std::function<void(const DesktopNotice&)> sink) {
  DesktopNoticeSink() = std::move(sink);
}

DesktopNotice RunEndNotice(TransferKind kind, const RunCounts& counts) {
  const QString verb =
      kind == TransferKind::kDownload ? QStringLiteral("下载") : QStringLiteral("上传");
  DesktopNotice notice;
  const int failed = static_cast<int>(counts.Failed.size());
  if (failed == 0) {
    if (counts.Done == 0) return notice;
    notice.Title = verb + QStringLiteral("完成");
    notice.Text = QStringLiteral("%1 个文件已%2完成").arg(counts.Done).arg(verb);
    return notice;
  }
  notice.Warning = true;
  notice.Title = verb + (counts.Done > 0 ? QStringLiteral("结束") : QStringLiteral("失败"));
  if (counts.Done > 0) notice.Text = QStringLiteral("%1 个文件%2完成，").arg(counts.Done).arg(verb);
  notice.Text += QStringLiteral("%1 个文件%2失败：").arg(failed).arg(verb) +
                 counts.Failed.mid(0, kFailedNamesInNotice).join(QStringLiteral("、"));
  if (failed > kFailedNamesInNotice) notice.Text += QStringLiteral(" 等");
  return notice;
}

QString NotificationBody(const DesktopNotice& notice) {
  QString body = notice.Text.toHtmlEscaped();
  body.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
  return body;
}

DesktopNotices::DesktopNotices(MainWindow& main) : QObject(&main), main_(main) {
  theDesktopNotices = this;
  WatchRuns(TransferKind::kDownload, main.DownloadsModel(), main.TransferEvents());
}

DesktopNotices::~DesktopNotices() {
  if (theDesktopNotices == this) theDesktopNotices = nullptr;
}

DesktopNotices* DesktopNotices::Instance() { return theDesktopNotices; }

void DesktopNotices::WatchRuns(TransferKind kind, QAbstractItemModel& model,
                               GuiTransferEvents& events) {
  QPointer<DesktopNotices> self(this);
  new TransferRunWatch(kind, model, events, [self](const DesktopNotice& notice) {
    if (self) self->Show(notice);
  });
}

void DesktopNotices::HiddenToTray() {
  if (trayHintShown_) return;
  trayHintShown_ = true;
  if (core::ReadConfigValue(TrayHintSection(), TrayHintKey(), "") == TrayHintShownValue()) return;
  core::WriteConfigValue(TrayHintSection(), TrayHintKey(), TrayHintShownValue());
  DesktopNotice notice;
  notice.Title = QStringLiteral("栖桐云盘仍在运行");
  notice.Text = QStringLiteral(
      "窗口已隐藏到系统托盘。单击托盘图标可重新打开窗口，在托盘菜单中选择“退出云盘”可退出程序。");
  Show(notice);
}

void DesktopNotices::Show(const DesktopNotice& notice) {
  if (DesktopNoticeSink()) {
    DesktopNoticeSink()(notice);
  } else if (SystemTray::Available()) {
    main_.Tray().ShowMessage(notice.Title,
                             TrayMessagesGoOverTheBus() ? NotificationBody(notice) : notice.Text,
                             notice.Warning);
  } else {
    NotifyOnSessionBus(notice);
  }
}

}  // namespace qitong::ui
