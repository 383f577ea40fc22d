// DiskBrowser: loading folders into the disk list, the path bar, and the disk menu's commands.
#include "ui/disk_browser.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <atomic>
#include <memory>

#include "api/client.h"
#include "core/text.h"
#include "transfer/download_queue.h"
#include "ui/dialog_service.h"
#include "ui/disk_details_model.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/menu_dispatcher.h"
#include "ui/service_messages.h"
#include "ui/sound_player.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

const QString kPromptTitle = QStringLiteral("提示");

// The main window's questions, with the progress of a folder tree carried to the GUI thread
// and the cancel read from there. Used on the queueing thread only.
class TreeQuestions : public transfer::QueueQuestions {
 public:
  // The object lives on the stack of the queueing work, so `inner` has to outlive that work.
  // `cancelled` is shared with the cancel button's handler, which may still hold the flag when
  // this object is gone.
  TreeQuestions(transfer::QueueQuestions& inner, GuiPoster poster,
                std::function<void(const transfer::TreeProgress&)> show,
                std::shared_ptr<std::atomic<bool>> cancelled)
      : inner_(inner),
        poster_(std::move(poster)),
        show_(std::move(show)),
        cancelled_(std::move(cancelled)) {}
  std::optional<std::string> ChooseSaveDirectory() override { return inner_.ChooseSaveDirectory(); }
  std::string FixedDownloadDir() override { return inner_.FixedDownloadDir(); }
  void SetFixedDownloadDir(const std::string& dir) override { inner_.SetFixedDownloadDir(dir); }
  void Refused(transfer::QueueRefusal why, const std::string& directory) override {
    inner_.Refused(why, directory);
  }
  void FileFailed(const std::string& fileName,
                  const std::optional<api::ServiceError>& error) override {
    inner_.FileFailed(fileName, error);
  }
  void FilesFailed(const std::vector<transfer::FailedFile>& files) override {
    inner_.FilesFailed(files);
  }
  void TreeShort(const std::string& folderName, const api::ServiceError& why) override {
    inner_.TreeShort(folderName, why);
  }
  // Answers the walk at once without waiting for the GUI thread. `show_` and `done` go into the
  // post as copies, because the post can run after this object has been destroyed. A cancel takes
  // effect at the next progress report, where false is returned; `inner_` is not asked.
  bool TreeProgress(const transfer::TreeProgress& done) override {
    poster_.Post([show = show_, done] { show(done); });
    return !cancelled_->load();
  }

 private:
  transfer::QueueQuestions& inner_;
  GuiPoster poster_;
  std::function<void(const transfer::TreeProgress&)> show_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

// A title as the text of a path button: "&" would be taken for a mnemonic.
QString ButtonText(const QString& title) {
  // "R&D" becomes "R&&D", which Qt draws as "R&D". PathButtonTitle turns the pairs back, so the
  // two functions have to change together.
  QString text = title;
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return text;
}

}  // namespace

DiskBrowser::DiskBrowser(MainWindow& window, QToolBar& pathBar, QListWidget& list)
    : QObject(&window),
      window_(window),
      pathBar_(pathBar),
      list_(list),
      details_(*window.超级列表框_网盘详细信息),
      iconButton_(*window.按钮_图标视图),
      detailsButton_(*window.按钮_详细信息视图),
      blocker_(new InputBlocker(this)) {
  blocker_->Watch(&pathBar_);
  blocker_->Watch(&list_);
  blocker_->Watch(&details_);
  blocker_->Watch(&iconButton_);
  blocker_->Watch(&detailsButton_);

  // The loading indicator: a small panel over the list with a running bar and the count of the
  // rows shown so far.
  loadingIndicator_ = new QFrame(&list_);
  loadingIndicator_->setObjectName(QStringLiteral("列表加载提示"));
  loadingIndicator_->setFrameShape(QFrame::StyledPanel);
  loadingIndicator_->setAutoFillBackground(true);
  auto* indicatorLayout = new QHBoxLayout(loadingIndicator_);
  indicatorLayout->setContentsMargins(8, 4, 8, 4);
  auto* bar = new QProgressBar(loadingIndicator_);
  bar->setRange(0, 0);  // running, without an end
  bar->setTextVisible(false);
  bar->setFixedSize(48, 10);
  loadingText_ = new QLabel(loadingIndicator_);
  indicatorLayout->addWidget(bar);
  indicatorLayout->addWidget(loadingText_);
  loadingIndicator_->hide();
  list_.installEventFilter(this);
  // A folder of many files is laid out a part at a time, the window handling input between the
  // parts, rather than all of it after every group of rows the listing adds.
  list_.setLayoutMode(QListView::Batched);
  list_.setBatchSize(1000);
  AppendPathButton(FromQString(QStringLiteral("根目录")), "-1");
  connect(&list_, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowContextMenu(pos); });
  connect(&list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { EnterSelectedFolder(); });
  SetUpViews();

  MenuDispatcher& menus = window_.Menus();
  const std::vector<std::pair<QString, void (DiskBrowser::*)()>> commands = {
      {QStringLiteral("新建文件夹"), &DiskBrowser::NewFolder},
      {QStringLiteral("删除文件夹"), &DiskBrowser::DeleteFolder},
      {QStringLiteral("移动文件"), &DiskBrowser::MoveFile},
      {QStringLiteral("修改文件备注"), &DiskBrowser::EditNote},
      {QStringLiteral("设置文件密码"), &DiskBrowser::SetPassword},
      {QStringLiteral("上传文件"), &DiskBrowser::Upload},
      {QStringLiteral("下载文件"), &DiskBrowser::Download},
      {QStringLiteral("下载文件夹"), &DiskBrowser::DownloadFolder},
      {QStringLiteral("删除文件"), &DiskBrowser::DeleteFiles},
      {QStringLiteral("分享文件"), &DiskBrowser::Share},
  };
  for (const auto& [item, command] : commands) {
    menus.SetHandler(kDiskMenu, item, [this, command = command] { (this->*command)(); });
  }
}

DiskBrowser::~DiskBrowser() {
  // The background work keeps the token; its requests end at once and what it posts is dropped.
  if (listing_) listing_->Abort();
  // A running operation and a running download queue have each called BeginBusy once,
  // independently of each other. Each flag therefore gives back its own call, and both may apply
  // at the same time.
  if (busy_) EndBusy(&window_);
  if (queueingDownloads_) EndBusy(&window_);
}

int DiskBrowser::RowCount() const { return detailsModel_->rowCount(); }

// An index out of range gives nullopt, so callers may pass the -1 of SelectedRow or of an unset
// context row without a check of their own.
std::optional<api::DiskRow> DiskBrowser::RowAt(int row) const {
  if (row < 0 || row >= RowCount()) return std::nullopt;
  return detailsModel_->Row(row);
}

std::vector<int> DiskBrowser::SelectedRows() const {
  std::vector<int> selected;
  if (detailsShown_) {
    for (const QModelIndex& index : details_.selectionModel()->selectedRows())
      selected.push_back(ListingRow(index));
  } else {
    for (QListWidgetItem* item : list_.selectedItems()) selected.push_back(list_.row(item));
  }
  // The details view can stand in another order than the listing, and Qt does not promise one for
  // selected items. If the view shows listing rows 5, 0, 2 from the top and all are selected, the
  // result is 0, 2, 5.
  std::sort(selected.begin(), selected.end());
  return selected;
}

int DiskBrowser::SelectedRow() const {
  const QAbstractItemView& view = ShownView();
  const QModelIndex current = view.currentIndex();
  // Qt keeps the current index apart from the selection, so the current row may be unselected, for
  // instance after a Ctrl+click on it. With row 4 current but unselected and rows 1 and 3
  // selected, the answer is 1.
  if (current.isValid() && view.selectionModel()->isSelected(current)) return ListingRow(current);
  const std::vector<int> selected = SelectedRows();
  return selected.empty() ? -1 : selected.front();
}

// Every action of the tool bar counts as a path button. The last index stands for the current
// folder throughout this class, so any other action added to the bar would shift that meaning.
int DiskBrowser::PathButtonCount() const { return static_cast<int>(pathBar_.actions().size()); }

QAction* DiskBrowser::PathButton(int index) const {
  const QList<QAction*> buttons = pathBar_.actions();
  if (index < 0 || index >= buttons.size()) return nullptr;
  return buttons.at(index);
}

QString DiskBrowser::PathButtonTitle(int index) const {
  QAction* button = PathButton(index);
  if (button == nullptr) return {};
  QString title = button->text();
  title.replace(QStringLiteral("&&"), QStringLiteral("&"));
  return title;
}

std::string DiskBrowser::PathButtonFolderId(int index) const {
  QAction* button = PathButton(index);
  return button == nullptr ? std::string() : FromQString(button->toolTip());
}

void DiskBrowser::AppendPathButton(const std::string& title, const std::string& folderId) {
  QAction* button = pathBar_.addAction(ButtonText(ToQString(title)));
  button->setToolTip(ToQString(folderId));
  connect(button, &QAction::triggered, this, [this, button] {
    // The index is looked up at the click, not stored, since buttons come and go behind each
    // other. A button already taken off the bar but not yet deleted gives -1 and is ignored.
    const int index = static_cast<int>(pathBar_.actions().indexOf(button));
    if (index >= 0) GoToPathButton(index);
  });
}

void DiskBrowser::TrimPathBar(const std::string& folderId) {
  const int rounds = PathButtonCount();
  // Takes buttons off the end until the last one carries `folderId`. With root, A, B, C and the ID
  // of A, C and B go and A stays; an ID that is not on the bar leaves the root alone.
  for (int i = 0; i < rounds && PathButtonCount() > 1; ++i) {
    if (PathButtonFolderId(PathButtonCount() - 1) == folderId) break;
    QAction* last = PathButton(PathButtonCount() - 1);
    pathBar_.removeAction(last);
    // removeAction merely detaches the action, and the bar stays its parent, so it has to be
    // deleted separately or removed buttons would pile up until the bar goes.
    last->deleteLater();
  }
}

// `busy_` is set before `start` runs, because `start` may reach EndOperation before it returns.
// BeginBusy is called once for a whole chain: operations taken from the queue later run under the
// same busy state until EndOperation finds nothing left.
void DiskBrowser::RunOperation(std::function<void()> start) {
  if (stopped_) return;
  if (busy_) {
    waiting_.push_back(std::move(start));
    return;
  }
  busy_ = true;
  UpdateInputBlocking();
  BeginBusy(&window_);
  start();
}

// Passes the busy state on: first to the waiting operations in the order they came, then to one
// refresh, and then the browser becomes idle. Each path that starts something returns here when
// that work ends, so OperationFinished is emitted once per chain.
void DiskBrowser::EndOperation() {
  if (!waiting_.empty()) {
    std::function<void()> next = std::move(waiting_.front());
    // The entry is removed before it is called, since the call may itself end the operation and
    // look at the queue again.
    waiting_.pop_front();
    UpdateInputBlocking();
    next();
    return;
  }
  if (refreshWaiting_) {
    // Cleared before the load, so a refresh asked for while this one runs sets it anew and gets
    // its own turn. The button index is read now, so the refresh follows wherever the earlier
    // operations left the path.
    refreshWaiting_ = false;
    LoadPathButtonAndEnd(PathButtonCount() - 1);
    return;
  }
  busy_ = false;
  UpdateInputBlocking();
  EndBusy(&window_);
  emit OperationFinished();
}

// The result depends on both `busy_` and `listing_`: idle is open, a listing is open, a delete is
// blocked. Code that changes either of them has to see to it that this runs afterwards.
void DiskBrowser::UpdateInputBlocking() { blocker_->SetBlocking(busy_ && !listing_); }

void DiskBrowser::Stop() {
  stopped_ = true;
  // The queue and the refresh flag are emptied before EndOperation below, which would otherwise
  // start the next of them. A delete under way is left to finish; its closing refresh then meets
  // `stopped_` in ListFolderAndEnd and just ends the operation.
  waiting_.clear();
  refreshWaiting_ = false;
  if (listing_) {
    CutListing();
    EndOperation();
  }
}

QWidget* DiskBrowser::LoadingIndicator() const { return loadingIndicator_; }

void DiskBrowser::GoToPathButton(int index) {
  if (index < 0 || index >= PathButtonCount() || stopped_) return;
  if (busy_) {
    if (index == PathButtonCount() - 1) {
      // The refresh waits for the operation under way.
      refreshWaiting_ = true;
    } else if (listing_) {
      // Going elsewhere during a listing: it stops, the other folder is listed instead. While
      // another operation runs no button can be clicked (input is blocked).
      LoadPathButtonAndEnd(index);
    }
    return;
  }
  RunOperation([this, index] { LoadPathButtonAndEnd(index); });
}

void DiskBrowser::Refresh() { GoToPathButton(PathButtonCount() - 1); }

void DiskBrowser::LoadPathButtonAndEnd(int index) {
  // An index past the end counts as the last button: with three buttons, 5 becomes 2. The trimming
  // is handed over as a callback because ListFolderAndEnd must first record the untrimmed path for
  // a possible return.
  const std::string folderId = PathButtonFolderId(std::min(index, PathButtonCount() - 1));
  ListFolderAndEnd(folderId, [this, folderId] { TrimPathBar(folderId); });
}

void DiskBrowser::EnterSelectedFolder() {
  if (stopped_) return;
  std::optional<api::DiskRow> row = RowAt(SelectedRow());
  if (!row || !row->IsFolder()) return;
  // The row is captured as a copy, since the listing empties the rows before its own ID and title
  // are needed again for the path.
  auto enter = [this, folder = *row] {
    ListFolderAndEnd(folder.Id, [this, folder] { AppendPathButton(folder.Title, folder.Id); });
  };
  if (busy_) {
    // During a listing the folder shown is entered at once; during another operation the
    // list takes no input.
    if (listing_) enter();
    return;
  }
  RunOperation(std::move(enter));
}

void DiskBrowser::ListFolderAndEnd(const std::string& folderId,
                                   const std::function<void()>& changePath) {
  if (stopped_) {
    EndOperation();
    return;
  }
  if (listing_) {
    CutListing();  // what a refusal goes back to stays the folder shown before that listing
  } else {
    shownBefore_ = TakeSnapshot();
  }
  changePath();
  currentFolderId_ = folderId;
  ShowFolderRows({});
  const quint64 number = ++listingNumber_;
  auto token = std::make_shared<net::AbortToken>();
  listing_ = token;
  UpdateInputBlocking();
  ShowLoadingIndicator(true);
  api::Client* client = &window_.Client();
  GuiPoster poster(this);
  auto arriving = std::make_shared<ArrivingRows>();
  RunInBackground(
      this,
      [folderId, client, poster, token, number, arriving, this] {
        net::ScopedAbortToken scope(token.get());
        return client->ReadFolderProgressive(
            folderId, [poster, number, arriving, this](const std::vector<api::DiskRow>& rows) {
              // The rows wait in `arriving`; one call at a time is posted to take them, so that a
              // folder of many pages costs the window a few large appends rather than one event
              // per page.
              std::lock_guard<std::mutex> lock(arriving->mutex);
              arriving->rows.insert(arriving->rows.end(), rows.begin(), rows.end());
              if (arriving->posted) return;
              arriving->posted = true;
              poster.Post([this, number, arriving] { TakeArrivingRows(number, arriving); });
            });
      },
      [this, number, arriving](api::FolderContent content) {
        if (number != listingNumber_) return;
        {
          // Rows still waiting are taken first, a part at a time; the last take ends the listing.
          std::lock_guard<std::mutex> lock(arriving->mutex);
          if (arriving->posted) {
            arriving->finished = std::make_unique<api::FolderContent>(std::move(content));
            return;
          }
        }
        FinishListing(std::move(content));
      });
}

void DiskBrowser::TakeArrivingRows(quint64 number, const std::shared_ptr<ArrivingRows>& arriving) {
  // Taken on the GUI thread only while this listing is still the current one. At most
  // kRowsPerTake rows at a time: the rest is taken by a call posted again, after the window has
  // handled what came meanwhile (input, paints).
  constexpr std::size_t kRowsPerTake = 1000;
  if (number != listingNumber_) return;
  std::vector<api::DiskRow> rows;
  bool more = false;
  std::unique_ptr<api::FolderContent> finished;
  {
    std::lock_guard<std::mutex> lock(arriving->mutex);
    const std::size_t left = arriving->rows.size() - arriving->taken;
    const std::size_t count = std::min(left, kRowsPerTake);
    const auto from = arriving->rows.begin() + static_cast<std::ptrdiff_t>(arriving->taken);
    rows.assign(std::make_move_iterator(from),
                std::make_move_iterator(from + static_cast<std::ptrdiff_t>(count)));
    arriving->taken += count;
    if (arriving->taken == arriving->rows.size()) {
      arriving->rows.clear();
      arriving->taken = 0;
    }
    more = arriving->taken != 0;
    arriving->posted = more;
    if (!more) finished = std::move(arriving->finished);
  }
  if (!rows.empty()) AppendRows(rows);
  if (more) {
    GuiPoster(this).Post([this, number, arriving] { TakeArrivingRows(number, arriving); });
  } else if (finished) {
    FinishListing(std::move(*finished));
  }
}

// Neither ends the operation nor drops `shownBefore_`; the caller goes on with another listing or
// calls EndOperation itself. Raising the number matters as much as the abort, because rows already
// posted can no longer be called back.
void DiskBrowser::CutListing() {
  if (!listing_) return;
  listing_->Abort();
  listing_.reset();
  ++listingNumber_;
  ShowLoadingIndicator(false);
}

void DiskBrowser::FinishListing(api::FolderContent content) {
  // With `listing_` gone while `busy_` still holds, UpdateInputBlocking closes the list and the
  // path bar until EndOperation, which includes the time a refusal box is open.
  listing_.reset();
  ShowLoadingIndicator(false);
  UpdateInputBlocking();
  std::optional<ListSnapshot> before = std::move(shownBefore_);
  // A moved-from optional still counts as holding a value, so the member is reset explicitly.
  shownBefore_.reset();
  if (content.Report.FilesRefused) {
    // The rows read before the refusal are not the folder: a user would take missing files for
    // deleted ones. The list goes back to the last folder shown complete.
    if (before) RestoreSnapshot(*before);
    // The browser may be destroyed while the box is open, and after that no member may be touched.
    // A Stop during the box finds no listing and leaves the ending to the line below, so the
    // operation is not ended twice.
    QPointer<DiskBrowser> alive(this);
    ShowRefusal(content.Report.FileEndMessage);
    if (alive) EndOperation();
    return;
  }
  // A folder page that never came lists nothing: say why, or the folder would look empty.
  if (content.Report.FolderPageStatus == 0) {
    window_.ShowToast(0, 0, ToQString(content.Report.FolderPageReasonText));
  }
  PlaySound(Sound::ListClick);
  // Emitted before EndOperation, so a receiver still sees Busy() as true, and a refresh it asks
  // for waits its turn.
  emit FolderShown(ToQString(content.FolderId));
  EndOperation();
}

DiskBrowser::ListSnapshot DiskBrowser::TakeSnapshot() const {
  ListSnapshot snapshot;
  snapshot.rows = detailsModel_->Rows();
  snapshot.folderId = currentFolderId_;
  // Starts at 1 because the root button is never taken away: for root, A, B the snapshot holds A
  // and B.
  for (int i = 1; i < PathButtonCount(); ++i) {
    snapshot.path.emplace_back(PathButtonTitle(i), PathButtonFolderId(i));
  }
  snapshot.selected = SelectedRows();
  snapshot.current = CurrentRow();
  if (QScrollBar* bar = ShownView().verticalScrollBar()) snapshot.scroll = bar->value();
  return snapshot;
}

void DiskBrowser::RestoreSnapshot(const ListSnapshot& snapshot) {
  ShowFolderRows(snapshot.rows);
  currentFolderId_ = snapshot.folderId;
  // The refused load may have shortened or lengthened the path, so the bar is cut to the root and
  // rebuilt, which covers both cases.
  while (PathButtonCount() > 1) {
    QAction* last = PathButton(PathButtonCount() - 1);
    pathBar_.removeAction(last);
    last->deleteLater();
  }
  for (const auto& [title, folderId] : snapshot.path)
    AppendPathButton(FromQString(title), folderId);
  SelectInView(snapshot.selected, snapshot.current);
  // The scroll range follows the new rows only after a layout, which the view would otherwise
  // do later.
  QAbstractItemView& view = ShownView();
  view.doItemsLayout();
  if (QScrollBar* bar = view.verticalScrollBar()) bar->setValue(snapshot.scroll);
}

void DiskBrowser::ShowRefusal(const std::string& message) {
  // The text says that the list still shows its former content, so this belongs after
  // RestoreSnapshot.
  const QString text =
      ToQString(message) + QStringLiteral("\r\n\r\n文件列表没有读完，列表仍显示之前的内容。");
  Dialogs().Message(&window_, kPromptTitle, text, MessageIcon::Warning);
}

void DiskBrowser::ShowFolderRows(const std::vector<api::DiskRow>& rows) {
  list_.clear();
  detailsModel_->Clear();
  AppendRows(rows);
}

// Fills the icon list and the details model in step, so that one index means the same row in both.
// With 40 rows present, a batch of 20 gets indexes 40 to 59 in each; adding to one alone would
// make selections point at wrong rows.
void DiskBrowser::AppendRows(const std::vector<api::DiskRow>& rows) {
  for (const api::DiskRow& row : rows) {
    auto* item = new QListWidgetItem(FileTypeIcon(row.Icon), ToQString(row.Title));
    item->setToolTip(ToQString(row.Title));
    list_.addItem(item);
  }
  detailsModel_->Append(rows);
  // Brings the count up to date. isHidden() stays false after show() even while the window itself
  // is not on screen, which isVisible() would not report.
  if (!loadingIndicator_->isHidden()) ShowLoadingIndicator(true);
}

void DiskBrowser::ShowLoadingIndicator(bool shown) {
  if (!shown) {
    loadingIndicator_->hide();
    return;
  }
  const int shownRows = RowCount();
  loadingText_->setText(shownRows == 0
                            ? QStringLiteral("正在读取文件列表…")
                            : QStringLiteral("正在读取文件列表… 已显示 %1 项").arg(shownRows));
  // Comes after the text is set, since the size hint, and with it the position, depends on the
  // length of the text.
  PlaceLoadingIndicator();
  loadingIndicator_->show();
  loadingIndicator_->raise();
}

void DiskBrowser::PlaceLoadingIndicator() {
  const QSize size = loadingIndicator_->sizeHint();
  loadingIndicator_->resize(size);
  const QRect area = ShownView().viewport()->geometry();
  constexpr int kMargin = 6;
  // For a 400 by 300 viewport at (0, 0) and a panel of 160 by 30, an empty list puts it at (119,
  // 134) and a filled one at (233, 263); QRect's right and bottom are 399 and 299. The clamp below
  // keeps the top left corner in view when the viewport is smaller than the panel.
  const QPoint at =
      RowCount() == 0
          ? QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2)
          : QPoint(area.right() - size.width() - kMargin, area.bottom() - size.height() - kMargin);
  loadingIndicator_->move(std::max(area.left(), at.x()), std::max(area.top(), at.y()));
}

void DiskBrowser::ShowContextMenu(const QPoint& viewportPos) {
  // Recorded before the menu opens, because the commands chosen from it read `contextRow_`.
  contextRow_ = SelectedRow();
  window_.Menus().Popup(kDiskMenu, &window_, ShownView().viewport()->mapToGlobal(viewportPos));
}

std::optional<api::DiskRow> DiskBrowser::ContextRow() const { return RowAt(contextRow_); }

void DiskBrowser::NewFolder() {
  if (window_.Hooks().OpenNewFolderWindow) window_.Hooks().OpenNewFolderWindow();
}

void DiskBrowser::DeleteFolder() {
  std::optional<api::DiskRow> row = ContextRow();
  if (!row || !row->IsFolder()) return;
  // What goes with the folder is said, with the warning a delete that cannot be undone deserves.
  const QString question = QStringLiteral("是否删除\"") + ToQString(row->Title) +
                           QStringLiteral("\"文件夹？\r\n文件夹中的文件和子文件夹也会一起删除。");
  if (!Dialogs().Question(&window_, kPromptTitle, question, MessageIcon::Warning)) return;
  RunOperation([this, folderId = row->Id] {
    api::Client* client = &window_.Client();
    // An accepted delete is not announced: the refresh shows the folder gone. A failed one says
    // why, as the service or the transport gives it, since the folder stays.
    RunInBackground(
        this, [folderId, client] { return client->DeleteFolder(folderId); },
        [this](const api::Result<api::Done>& result) {
          if (!result) window_.ShowToast(0, 0, FailureText(result.Error()));
          LoadPathButtonAndEnd(PathButtonCount() - 1);
        });
  });
}

void DiskBrowser::DeleteFiles() {
  if (contextRow_ == -1) return;
  const std::vector<int> selected = SelectedRows();
  const auto count = static_cast<int>(selected.size());
  // The file is named (the first few of several), so that the question says what goes.
  QStringList names;
  for (int index : selected) {
    if (names.size() == 3) {
      names << QStringLiteral("……");
      break;
    }
    names << ToQString(detailsModel_->Row(index).Title);
  }
  const QString question = (count == 1 ? QStringLiteral("是否删除该文件？")
                                       : QStringLiteral("是否删除被选中的此%1个文件？").arg(count)) +
                           QStringLiteral("\r\n") + names.join(QStringLiteral("\r\n"));
  if (!Dialogs().Question(&window_, kPromptTitle, question, MessageIcon::Warning)) return;
  std::vector<api::DiskRow> doomed;
  for (int index : selected) doomed.push_back(detailsModel_->Row(index));
  RunOperation([this, doomed] {
    api::Client* client = &window_.Client();
    GuiPoster poster(this);
    RunInBackground(
        this,
        [doomed, client, poster] {
          for (const api::DiskRow& row : doomed) {
            const api::Result<api::Done> result =
                row.IsFolder() ? client->DeleteFolder(row.Id) : client->DeleteFile(row.Id);
            // The service's message, whatever it says (the whole answer only when it has none),
            // or why nothing came back.
            const QString shown = result ? DoneText(*result) : FailureText(result.Error());
            poster.Post([shown] { ShowToast(0, 0, shown); });
          }
        },
        [this] { LoadPathButtonAndEnd(PathButtonCount() - 1); });
  });
}

void DiskBrowser::MoveFile() {
  // Works on the selection at the time of the call, unlike the commands that go by the context
  // row.
  std::optional<api::DiskRow> row = RowAt(SelectedRow());
  if (!row) {
    window_.ShowToast(0, 0, QStringLiteral("请选项需要移动的文件"));
  } else if (row->IsFolder()) {
    window_.ShowToast(0, 0, QStringLiteral("不能移动文件夹"));
  } else if (window_.Hooks().OpenMoveFileWindow) {
    window_.Hooks().OpenMoveFileWindow();
  }
}

void DiskBrowser::OpenForContextRow(const std::function<void(int row)>& forFolder,
                                    const std::function<void(int row)>& forFile) {
  const int context = contextRow_;
  std::optional<api::DiskRow> row = RowAt(context);
  if (!row) return;
  const std::function<void(int row)>& open = row->IsFolder() ? forFolder : forFile;
  if (open) open(context);
}

void DiskBrowser::EditNote() {
  OpenForContextRow(window_.Hooks().OpenEditFolderWindow, window_.Hooks().OpenEditFileWindow);
}

void DiskBrowser::SetPassword() {
  OpenForContextRow(window_.Hooks().OpenFolderPasswordWindow,
                    window_.Hooks().OpenFilePasswordWindow);
}

void DiskBrowser::Share() {
  const int context = contextRow_;
  if (context == -1 || !window_.Hooks().OpenShareLinkWindow) return;
  // The toast follows only a link that was copied: after a failure the window has shown its
  // own message, and announcing a copied link would be false.
  if (window_.Hooks().OpenShareLinkWindow(context)) {
    window_.ShowToast(0, 0, QStringLiteral("文件外链已复制，请直接粘贴。"));
  }
}

void DiskBrowser::Upload() {
  if (window_.Hooks().OpenUploadWindow) window_.Hooks().OpenUploadWindow();
}

void DiskBrowser::AddDroppedFiles(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile());
  }
  if (paths.isEmpty() || !window_.Hooks().AddDroppedFiles) return;
  // The hook takes one string with a path per line: two files a and b arrive as "a\r\nb".
  window_.Hooks().AddDroppedFiles(FromQString(paths.join(QStringLiteral("\r\n"))));
}

void DiskBrowser::Download() {
  // One queueing run at a time, as `treeProgress_` and the flag exist once. It does not go through
  // RunOperation, so browsing goes on meanwhile; the selection is copied here and later listings
  // do not change it.
  if (queueingDownloads_) return;
  transfer::DiskSelection selection;
  selection.selectedDiskRow = contextRow_;
  std::optional<api::DiskRow> context = ContextRow();
  selection.selectedIsFolder = context && context->IsFolder();
  bool trees = false;
  for (int index : SelectedRows()) {
    const api::DiskRow& row = detailsModel_->Row(index);
    selection.entries.push_back({row.IsFolder(), row.Id, row.Title});
    trees |= row.IsFolder();
  }
  api::Client* client = &window_.Client();
  transfer::DownloadList* downloads = &window_.Downloads();
  QueueInBackground(trees, [selection, client, downloads](transfer::QueueQuestions& questions) {
    return transfer::QueueDiskFiles(*client, selection, *downloads, questions);
  });
}

void DiskBrowser::DownloadFolder() {
  if (queueingDownloads_) return;
  std::vector<transfer::DiskEntry> folders;
  for (int index : SelectedRows()) {
    const api::DiskRow& row = detailsModel_->Row(index);
    if (row.IsFolder()) folders.push_back({true, row.Id, row.Title});
  }
  // Selected files do not count: with just one file selected, the tree of the whole current folder
  // is queued.
  if (folders.empty() && PathButtonCount() > 0) {
    folders.push_back(
        {true, currentFolderId_, FromQString(PathButtonTitle(PathButtonCount() - 1))});
  }
  api::Client* client = &window_.Client();
  transfer::DownloadList* downloads = &window_.Downloads();
  QueueInBackground(true, [folders, client, downloads](transfer::QueueQuestions& questions) {
    return transfer::QueueDiskFolders(*client, folders, *downloads, questions);
  });
}

void DiskBrowser::QueueInBackground(
    bool trees, std::function<transfer::QueueOutcome(transfer::QueueQuestions& questions)> queue) {
  transfer::QueueQuestions* questions = &window_.TransferEvents();
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  if (trees) {
    treeProgress_ = new QProgressDialog(QStringLiteral("正在列出文件夹..."), QStringLiteral("取消"),
                                        0, 0, &window_);
    treeProgress_->setObjectName(QStringLiteral("进度_下载文件夹"));
    treeProgress_->setWindowTitle(QStringLiteral("下载文件夹"));
    treeProgress_->setWindowModality(Qt::NonModal);
    // By default the dialog resets and hides once its value reaches the maximum. That would happen
    // whenever all files found so far are checked, although the walk may still find more.
    treeProgress_->setAutoClose(false);
    treeProgress_->setAutoReset(false);
    treeProgress_->setMinimumDuration(0);
    treeProgress_->setMinimumWidth(320);
    connect(treeProgress_, &QProgressDialog::canceled, this, [this, cancelled] {
      cancelled->store(true);
      if (treeProgress_ != nullptr) treeProgress_->setLabelText(QStringLiteral("正在取消..."));
    });
    treeProgress_->show();
  }
  // Progress posted to the GUI thread can arrive after the dialog is deleted, and the guarded
  // pointer is null then. It is null from the start when no tree is queued, so `show` does nothing
  // in that case.
  QPointer<QProgressDialog> shown = treeProgress_;
  const auto show = [shown, cancelled](const transfer::TreeProgress& done) {
    if (shown.isNull() || cancelled->load()) return;
    QString text = QStringLiteral("已列出文件夹 %1 个，文件 %2 个")
                       .arg(done.FoldersListed)
                       .arg(done.FilesFound);
    // Until the first file is checked, the range 0 to 0 keeps the bar running without an end. With
    // 40 files found and 12 checked it becomes 0 to 40 at 12, and the maximum grows as more files
    // are found.
    if (done.FilesChecked > 0) {
      shown->setRange(0, done.FilesFound);
      shown->setValue(done.FilesChecked);
      text += QStringLiteral("\n已检查 %1 个").arg(done.FilesChecked);
    }
    shown->setLabelText(text);
  };
  queueingDownloads_ = true;
  BeginBusy(&window_);
  // The main window waits for background work before the lists and this interface go.
  RunInBackground(
      this,
      [queue = std::move(queue), questions, poster = GuiPoster(this), show, cancelled] {
        TreeQuestions relay(*questions, poster, show, cancelled);
        return queue(relay);
      },
      [this](const transfer::QueueOutcome& outcome) {
        // The state is cleared before DownloadQueued goes out, so a receiver may start the next
        // download at once. The signal is also sent when nothing was added.
        queueingDownloads_ = false;
        EndBusy(&window_);
        if (treeProgress_ != nullptr) {
          treeProgress_->deleteLater();
          treeProgress_ = nullptr;
        }
        if (outcome.Attempted) PlaySound(Sound::Notice);
        emit DownloadQueued(outcome.Added);
      });
}

}  // namespace qitong::ui
