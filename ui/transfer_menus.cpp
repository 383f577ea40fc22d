// TransferMenus: the commands of the download list's and the completed list's menus.
#include "ui/transfer_menus.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include "share/direct_link.h"
#include "transfer/download_queue.h"
#include "transfer/download_service.h"
#include "transfer/local_paths.h"
#include "transfer/partial_file.h"
#include "ui/background_work.h"
#include "ui/desktop_files.h"
#include "ui/dialog_service.h"
#include "ui/item_list_model.h"
#include "ui/main_window.h"
#include "ui/menu_dispatcher.h"
#include "ui/sound_player.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

// Runs the commands of the downloading menu and the completed menu. The constructor ties menu
// items to methods which, apart from ClearFinished, begin with CurrentItem and end quietly when
// nothing is selected. File deletion and link resolving go through RunInBackground, whose last
// callback finishes the job where something is left to do. Two flags span that gap: clearing_ bars
// a second deletion of finished rows, resolving_ a second direct-link lookup.
const QString kDeleteTitle = QStringLiteral("删除提示");

// "是否删除本地缓存文件？" about one file, with Cancel to keep the row as well.
Answer AskAboutFile(QWidget* owner, const std::string& file) {
  return Dialogs().QuestionOrCancel(owner, kDeleteTitle,
                                    QStringLiteral("是否删除本地缓存文件？\r\n") + ToQString(file),
                                    MessageIcon::Question);
}

// The outcome of resolving a share link off the GUI thread.
struct ResolvedLink {
  // An empty address is what marks failure; CopyFoundDirectLink tests this field and not
  // errorText.
  std::string address;
  std::string errorText;
};

}  // namespace

TransferMenus::TransferMenus(MainWindow& window) : QObject(&window), window_(window) {
  MenuDispatcher& menus = window_.Menus();
  const auto on = [&menus, this](const QString& menu, const char16_t* item, auto handler) {
    menus.SetHandler(menu, QString::fromUtf16(item), [this, handler] { handler(this); });
  };
  on(kDownloadingMenu, u"删除任务", [](TransferMenus* self) { self->DeleteTask(); });
  on(kDownloadingMenu, u"开始此任务", [](TransferMenus* self) { self->StartThisTask(); });
  on(kDownloadingMenu, u"停止此任务", [](TransferMenus* self) { self->StopThisTask(); });
  on(kDownloadingMenu, u"重试", [](TransferMenus* self) { self->RetryThisTask(); });
  on(kDownloadingMenu, u"复制文件外链", [](TransferMenus* self) { self->CopyShareLink(false); });
  on(kDownloadingMenu, u"复制文件直链", [](TransferMenus* self) { self->CopyDirectLink(false); });
  on(kDownloadingMenu, u"打开文件位置", [](TransferMenus* self) { self->OpenDownloadLocation(); });
  on(kCompletedMenu, u"打开文件", [](TransferMenus* self) { self->OpenFinishedFile(); });
  on(kCompletedMenu, u"删除文件", [](TransferMenus* self) { self->DeleteFinished(); });
  on(kCompletedMenu, u"清空文件", [](TransferMenus* self) { self->ClearFinished(); });
  on(kCompletedMenu, u"下载文件", [](TransferMenus* self) { self->RequeueFinished(); });
  on(kCompletedMenu, u"复制文件外链", [](TransferMenus* self) { self->CopyShareLink(true); });
  on(kCompletedMenu, u"复制文件直链", [](TransferMenus* self) { self->CopyDirectLink(true); });
  on(kCompletedMenu, u"打开文件位置", [](TransferMenus* self) { self->OpenCompletedLocation(); });
  menus.SetPreparer(kDownloadingMenu, [this](QMenu& menu) { PrepareDownloadMenu(menu); });
}

void TransferMenus::PrepareDownloadMenu(QMenu& menu) const {
  const bool empty = window_.Downloads().Empty();
  const auto enable = [&menu](const QString& item, bool enabled) {
    if (QAction* action = FindMenuAction(menu, item)) action->setEnabled(enabled);
  };
  // The worker says when "开始任务" and "停止任务" make sense (also while it stops or resolves).
  enable(QStringLiteral("开始任务"), !empty && window_.StartCommandEnabled());
  enable(QStringLiteral("停止任务"), !empty && window_.StopCommandEnabled());
  for (const QString& item : {QStringLiteral("删除任务"), QStringLiteral("复制文件外链"),
                              QStringLiteral("复制文件直链"), QStringLiteral("打开文件位置")}) {
    enable(item, !empty);
  }
  using transfer::ItemState;
  const std::optional<transfer::DownloadItem> row = empty ? std::nullopt : CurrentItem(false);
  // Both commands being disabled is read as a worker that is still winding down; starting and
  // retrying a row are not offered then.
  const bool stopping = !window_.StartCommandEnabled() && !window_.StopCommandEnabled();
  // A held row does not count as transferring even while its State is kRunning. Unless the worker
  // is stopping, such a row gets start and retry enabled and stop disabled, while a running row
  // that is not held gets only stop.
  const bool transferring = row && row->State == ItemState::kRunning && !row->Held;
  enable(QStringLiteral("开始此任务"), row && !transferring && !stopping);
  // The test of row has to come first, since an empty optional must not be dereferenced.
  enable(QStringLiteral("停止此任务"), row && !row->Held && row->State != ItemState::kFailed);
  enable(QStringLiteral("重试"), row && !stopping &&
                                   (row->Held || row->State == ItemState::kFailed ||
                                    row->State == ItemState::kStopped));
}

// View and model must be picked as a pair, because the id read from the view is looked up in that
// model's own list. If several rows are selected, only the first one reported is used.
std::optional<transfer::DownloadItem> TransferMenus::CurrentItem(bool completedList) const {
  QTableView* view = completedList ? window_.超级列表框_下载完成 : window_.超级列表框_下载列表;
  DownloadListModel& model = completedList ? window_.CompletedModel() : window_.DownloadsModel();
  // The view may be sorted or filtered: the row is found by its id, not by its place.
  const QModelIndexList selected = view->selectionModel()->selectedRows();
  if (selected.isEmpty()) return std::nullopt;
  return model.List().ById(selected.front().data(ItemRole::kRowId).toULongLong());
}

bool TransferMenus::DownloadRunActive() const {
  return window_.Downloader().Transferring() || window_.Downloader().RunActive();
}

void TransferMenus::DeleteTask() {
  const auto current = CurrentItem(false);
  if (!current) return;
  // The refusal covers the whole run, even when the selected row is not the one being transferred.
  if (DownloadRunActive()) {
    Dialogs().Warning(&window_, QStringLiteral("提示"),
                      QStringLiteral("正在下载任务中，请先停止！"));
    return;
  }
  // The cache of an unfinished download is its partial file; a file under the final name is a
  // finished one (or the user's) and is not the task's to delete.
  const std::string file = transfer::PartialFileOf(*current);
  const std::string record = transfer::RecordFileOf(*current);
  // Without a partial file nothing is asked and the answer counts as No, which removes just the
  // row. Yes deletes the partial file and its record as well; Cancel leaves everything in place.
  const Answer answer = transfer::FileExists(file) ? AskAboutFile(&window_, file) : Answer::No;
  if (answer == Answer::Cancel) return;
  if (answer == Answer::Yes) {
    // The work gets copies of both paths, so it does not depend on the row, which is removed below
    // without waiting for the deletion.
    RunInBackground(
        this,
        [file, record] {
          transfer::DeleteLocalFile(file);
          transfer::DeleteLocalFile(record);
        },
        [] {});
  }
  window_.Downloads().RemoveById(current->Id);
  PlaySound(Sound::Delete);
}

void TransferMenus::CopyShareLink(bool completedList) {
  const auto current = CurrentItem(completedList);
  if (!current) return;
  // These references point into current, so they hold only as long as that local does.
  const std::string& link = current->ShareLink;
  const std::string& password = current->Password;
  if (link.empty()) {
    // A task added by its direct link has no share link; the clipboard keeps what it holds.
    window_.ShowToast(0, 0, QStringLiteral("该文件没有外链"));
    return;
  }
  // The label is converted to code page 936 before joining, to match the byte strings around it. A
  // password ab12 gives the link followed by 密码:ab12, an empty one the bare link.
  SetClipboardText(password.empty() ? link
                                    : link + FromQString(QStringLiteral("密码:")) + password);
  window_.ShowToast(0, 0, QStringLiteral("复制外链成功"));
  PlaySound(Sound::Notice);
}

void TransferMenus::CopyDirectLink(bool completedList) {
  if (resolving_) return;
  const auto current = CurrentItem(completedList);
  if (!current) return;
  const std::string link = current->ShareLink;
  if (link.empty()) {
    // With no share link there is nothing to resolve: the stored direct link goes straight to the
    // common ending, which reports an empty one as a failure.
    CopyFoundDirectLink(current->DirectLink, std::string());
    return;
  }
  const std::string password = current->Password;
  // The flag and the busy state are set before the work starts and undone in the callback before
  // the result is shown, so each BeginBusy here is paired with one EndBusy.
  resolving_ = true;
  BeginBusy(&window_);
  RunInBackground(
      this,
      [link, password] {
        ResolvedLink resolved;
        std::string name;
        std::string size;
        // The call also takes name and size, but only the address and the error text travel back.
        resolved.address = share::ResolveDirectLink(link, password, name, size, resolved.errorText);
        return resolved;
      },
      [this](const ResolvedLink& resolved) {
        resolving_ = false;
        EndBusy(&window_);
        CopyFoundDirectLink(resolved.address, resolved.errorText);
      });
}

// Both routes of CopyDirectLink end here, and each call emits DirectLinkDone exactly once, so a
// listener hears of failures too.
void TransferMenus::CopyFoundDirectLink(const std::string& address, const std::string& errorText) {
  if (address.empty()) {
    // Announcing a copied link here would send the user off to paste nothing.
    QString text = QStringLiteral("没有获取到文件直链，未复制任何内容。");
    if (!errorText.empty()) text += QStringLiteral("\r\n") + ToQString(errorText);
    Dialogs().Information(&window_, QStringLiteral("提示"), text);
    emit DirectLinkDone(false);
    return;
  }
  SetClipboardText(address);
  window_.ShowToast(0, 0, QStringLiteral("复制直链成功，请尽快使用!"));
  PlaySound(Sound::Notice);
  emit DirectLinkDone(true);
}

std::function<void()> TransferMenus::SayRefused(const QString& text) const {
  // The desktop may answer after the handler has returned, when the window could be gone.
  QPointer<MainWindow> window(&window_);
  return [window, text] {
    if (window) Dialogs().Information(window, QStringLiteral("提示"), text);
  };
}

void TransferMenus::OpenDownloadLocation() {
  const auto current = CurrentItem(false);
  if (!current) return;
  const std::string file = transfer::LocalFileOf(*current);
  const std::string& dir = current->SaveDir;
  const auto refused = SayRefused(QStringLiteral("无法打开文件位置，系统中没有可用的文件管理器！\r\n") +
                                  ToQString(dir));
  // A true result ends the command. A refusal that the desktop reports later is left to the
  // refused callback.
  if (RevealInFolder(file, refused)) return;
  // The file is not there yet (not started, or a partial file elsewhere): its folder.
  if (transfer::IsDirectory(dir) && OpenLocalPath(dir, refused)) return;
  Dialogs().Information(&window_, QString(), QStringLiteral("文件不存在！\r\n") + ToQString(file));
}

void TransferMenus::OpenCompletedLocation() {
  const auto current = CurrentItem(true);
  if (!current) return;
  const std::string file = transfer::LocalFileOf(*current);
  const auto refused = SayRefused(QStringLiteral("无法打开文件位置，系统中没有可用的文件管理器！\r\n") +
                                  ToQString(current->SaveDir));
  if (RevealInFolder(file, refused)) return;
  // The fallback reveals the save folder itself, whereas OpenDownloadLocation opens that folder.
  if (RevealInFolder(current->SaveDir, refused)) return;
  Dialogs().Information(&window_, QString(), QStringLiteral("文件不存在！\r\n") + ToQString(file));
}

void TransferMenus::OpenFinishedFile() {
  const auto current = CurrentItem(true);
  if (!current) return;
  const std::string file = transfer::LocalFileOf(*current);
  if (OpenLocalPath(file, SayRefused(QStringLiteral("无法打开文件，系统中没有能打开此类文件的程序！\r\n") +
                                     ToQString(file)))) {
    return;
  }
  Dialogs().Information(&window_, QString(), QStringLiteral("文件不存在！\r\n") + ToQString(file));
}

void TransferMenus::DeleteFinished() {
  // While an earlier deletion is pending, its rows are still in the list and could be picked
  // again.
  if (clearing_) return;
  const auto current = CurrentItem(true);
  if (!current) return;
  const std::uint64_t id = current->Id;
  const std::string file = transfer::LocalFileOf(*current);
  std::vector<std::string> files;
  const Answer answer = transfer::FileExists(file) ? AskAboutFile(&window_, file) : Answer::No;
  if (answer == Answer::Cancel) return;
  if (answer == Answer::Yes) {
    // The row stays visible with this note until the callback in RemoveFinished takes it out.
    window_.CompletedModel().SetNote(id, QStringLiteral("删除文件中"));
    files.push_back(file);
  }
  RemoveFinished({id}, std::move(files));
}

void TransferMenus::ClearFinished() {
  if (clearing_) return;
  // Working from a separate vector fixes which rows this command covers, even if the list changes
  // before the rows are removed.
  const std::vector<transfer::DownloadItem> items = window_.Completed().Items();
  std::vector<std::uint64_t> ids;
  std::vector<std::string> existing;  // the local files of the rows that have one
  std::vector<std::uint64_t> withFile;
  for (const transfer::DownloadItem& item : items) {
    ids.push_back(item.Id);
    const std::string file = transfer::LocalFileOf(item);
    // For rows 1, 2 and 3 where only 2 has a file, ids becomes 1, 2, 3, while withFile holds 2 and
    // existing holds its path.
    if (!transfer::FileExists(file)) continue;
    existing.push_back(file);
    withFile.push_back(item.Id);
  }
  const Answer answer =
      existing.empty()
          ? Answer::No
          : Dialogs().QuestionOrCancel(&window_, kDeleteTitle,
                                       QStringLiteral("本地存在缓存文件，是否删除本地缓存文件？"),
                                       MessageIcon::Question);
  if (answer == Answer::Cancel) return;
  // Any answer but Yes keeps the files on disk; the rows are still removed, because ids is left
  // untouched.
  if (answer != Answer::Yes) {
    existing.clear();
    withFile.clear();
  }
  for (std::uint64_t id : ids) window_.CompletedModel().SetNote(id, QStringLiteral("正在删除"));
  // This loop has to follow the one above, so that rows whose file is being deleted end with the
  // more specific note.
  for (std::uint64_t id : withFile)
    window_.CompletedModel().SetNote(id, QStringLiteral("删除文件中"));
  RemoveFinished(std::move(ids), std::move(existing));
}

// Deletes the files first and removes the rows afterwards, in the callback. An empty files list is
// fine: the work does nothing and the rows still go.
void TransferMenus::RemoveFinished(std::vector<std::uint64_t> ids, std::vector<std::string> files) {
  clearing_ = true;
  RunInBackground(
      this,
      [files = std::move(files)] {
        for (const std::string& file : files) transfer::DeleteLocalFile(file);
      },
      [this, ids = std::move(ids)] {
        // Only the rows gone through: a download that finished meanwhile keeps its new row.
        for (std::uint64_t id : ids) window_.Completed().RemoveById(id);
        PlaySound(Sound::Delete);
        // The flag is cleared before the signal, so a slot connected to FinishedRowsDeleted can
        // start another deletion right away.
        clearing_ = false;
        emit FinishedRowsDeleted();
      });
}

void TransferMenus::StartThisTask() {
  const auto current = CurrentItem(false);
  if (!current) return;
  window_.Downloader().StartItem(current->Id);
}

void TransferMenus::RetryThisTask() {
  const auto current = CurrentItem(false);
  if (!current) return;
  // The row changes quietly from its failure to waiting: the toast says that the click did
  // something, and what.
  const QString name = ToQString(current->FileName);
  if (window_.Downloader().StartItem(current->Id)) {
    window_.ShowToast(0, 0, QStringLiteral("正在重试：") + name);
  } else {
    window_.ShowToast(0, 0, QStringLiteral("现在不能重试：") + name);
  }
}

void TransferMenus::StopThisTask() {
  const auto current = CurrentItem(false);
  if (!current) return;
  window_.Downloader().StopItem(current->Id);
}

void TransferMenus::RequeueFinished() {
  const auto current = CurrentItem(true);
  if (!current) return;
  // Both lists are passed along with the id, since the item is identified in the completed list
  // and queued in the downloads.
  transfer::RequeueCompleted(current->Id, window_.Completed(), window_.Downloads());
}

}  // namespace qitong::ui
