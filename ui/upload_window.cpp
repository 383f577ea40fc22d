// UploadWindow: its controls, adding files, the upload worker's display and the close question.
#include "ui/upload_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QTableView>

#include <algorithm>

#include "transfer/folder_upload.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"
#include "transfer/upload_service.h"
#include "ui/background_work.h"
#include "ui/control_placement.h"
#include "ui/desktop_notices.h"
#include "ui/dialog_service.h"
#include "ui/disk_browser.h"
#include "ui/drop_target.h"
#include "ui/gui_transfer_events.h"
#include "ui/icons.h"
#include "ui/item_list_model.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"
#include "ui/progress_delegate.h"
#include "ui/row_list_view.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

UploadWindow* theUploadWindow = nullptr;

QString UploadLimitText() { return QStringLiteral("上传限制：单文件超出100MB、空文件无法上传"); }

// The size the window opens with, and the list's part of it.
constexpr int kUploadWindowWidth = 614;
constexpr int kUploadWindowHeight = 379;
constexpr int kUploadListWidth = 592;
constexpr int kUploadFileNameWidth = 200;
// Most refused files one message names; the rest are counted.
constexpr int kMaxRefusedNamed = 20;

// "以下文件无法上传：" and a line "path：reason" for each file (the first kMaxRefusedNamed).
QString RefusedUploadsText(const std::vector<transfer::RefusedUpload>& refused) {
  QStringList lines;
  for (const transfer::RefusedUpload& file : refused) {
    if (lines.size() == kMaxRefusedNamed) break;
    lines << ToQString(file.Path) + QStringLiteral("：") + ToQString(file.Reason);
  }
  QString text = QStringLiteral("以下文件无法上传：\r\n") + lines.join(QStringLiteral("\r\n"));
  if (static_cast<int>(refused.size()) > kMaxRefusedNamed) {
    text += QStringLiteral("\r\n……共 %1 个文件").arg(refused.size());
  }
  return text;
}

}  // namespace

UploadWindow* UploadWindow::Instance() { return theUploadWindow; }

UploadWindow* UploadWindow::Open(api::Client& client) {
  UploadWindow* window = theUploadWindow;
  if (window == nullptr) {
    window = new UploadWindow(client);
    TrackProgramWindow(window);
    // Over the main window, where the user's eyes are; a window manager may still place it.
    if (const MainWindow* main = MainWindow::Instance(); main != nullptr && main->isVisible()) {
      QRect placed(QPoint(0, 0), window->size());
      placed.moveCenter(main->frameGeometry().center());
      if (const QScreen* screen = main->screen()) {
        const QRect available = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), available.left(),
                                   std::max(available.left(), available.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), available.top(),
                                  std::max(available.top(), available.bottom() - placed.height())));
      }
      window->move(placed.topLeft());
    }
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

UploadWindow::UploadWindow(api::Client& client)
    : QWidget(nullptr), rows_(transfer::UploadListName()), client_(client) {
  theUploadWindow = this;
  setObjectName(QStringLiteral("UploadWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("上传文件"));
  setWindowIcon(AppIcon());
  resize(kUploadWindowWidth, kUploadWindowHeight);

  events_ = std::make_unique<GuiTransferEvents>(this);
  service_ = std::make_unique<transfer::UploadService>(rows_, *events_, client);

  按钮_添加文件 = Placed(new QPushButton(QStringLiteral("添加文件"), this),
                         QStringLiteral("按钮_添加文件"), 8, 16, 80, 32);
  按钮_添加文件夹 = Placed(new QPushButton(QStringLiteral("添加文件夹"), this),
                           QStringLiteral("按钮_添加文件夹"), 96, 16, 88, 32);
  按钮_开始上传 = Placed(new QPushButton(QStringLiteral("开始上传"), this),
                         QStringLiteral("按钮_开始上传"), 192, 16, 80, 32);
  标签1 = Placed(new QLabel(UploadLimitText(), this), QStringLiteral("标签1"), 280, 24, 320, 24);

  超级列表框_上传列表 =
      Placed(new QTableView(this), QStringLiteral("超级列表框_上传列表"), 8, 56, 592, 288);
  model_ = new UploadListModel(rows_, this);
  QTableView* list = 超级列表框_上传列表;
  list->setAccessibleName(QStringLiteral("上传列表"));
  list->setModel(model_);
  SetUpRowListView(*list, {50, kUploadFileNameWidth, 100, 200, 0, 0});
  // The file path and the folder ID are kept for the worker, not shown.
  list->setColumnHidden(UploadColumns::kFilePath, true);
  list->setColumnHidden(UploadColumns::kFolderId, true);
  // The row being sent shows a bar with its percent and speed.
  list->setItemDelegateForColumn(UploadColumns::kState, new ProgressDelegate(list));
  // Below the list: the file being sent, its bytes and speed.
  标签_上传进度 = Placed(new QLabel(this), QStringLiteral("标签_上传进度"), 8, 348, 592, 24);

  // The places above at the default size; the list takes what the window grows by.
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  for (QPushButton* button : {按钮_添加文件, 按钮_添加文件夹, 按钮_开始上传}) {
    button->setFixedSize(button->size());
    buttons->addWidget(button);
  }
  标签1->setFixedHeight(24);
  buttons->addWidget(标签1, 1, Qt::AlignBottom);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 16, kUploadWindowWidth - 8 - kUploadListWidth, 7);
  layout->setSpacing(0);
  layout->addLayout(buttons);
  layout->addSpacing(8);
  layout->addWidget(list, 1);
  layout->addSpacing(4);
  标签_上传进度->setFixedHeight(24);
  layout->addWidget(标签_上传进度);

  拖放对象1 = new DropTarget(this);
  connect(拖放对象1, &DropTarget::FilesDropped, this, [this](const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& file : files) paths.push_back(file.toLocalFile());
    AddFiles(FromQString(paths.join(QStringLiteral("\r\n"))));
  });
  connect(按钮_添加文件, &QPushButton::clicked, this, &UploadWindow::PickAndAddFiles);
  connect(按钮_添加文件夹, &QPushButton::clicked, this, &UploadWindow::PickAndAddFolder);
  connect(按钮_开始上传, &QPushButton::clicked, this, &UploadWindow::StartUpload);

  // The worker's events arrive here queued, in the order it sent them.
  connect(events_.get(), &GuiTransferEvents::UploadRowShown, this, [this](int index) {
    超级列表框_上传列表->scrollTo(model_->index(index, 0));
    // The line below the list turns to the new file at once, not after its first refresh.
    if (const std::optional<transfer::UploadItem> item = rows_.At(index)) {
      ShowProgress(item->Id, ToQString(item->FileName), item->SizeBytes, 0, 0, false);
    }
  });
  connect(events_.get(), &GuiTransferEvents::UploadProgressChanged, this,
          &UploadWindow::ShowProgress);
  // The end of each run is told on the desktop.
  if (DesktopNotices* notices = DesktopNotices::Instance()) {
    notices->WatchRuns(TransferKind::kUpload, *model_, *events_);
  }
  connect(events_.get(), &GuiTransferEvents::RunStateSignal, this, [this](int state) {
    switch (static_cast<transfer::RunState>(state)) {
      case transfer::RunState::kRunning:
        按钮_开始上传->setEnabled(false);
        break;
      case transfer::RunState::kFinished:
        // The disk list shows what arrived; then the button takes the next files.
        if (MainWindow* main = MainWindow::Instance()) main->Disk().Refresh();
        标签_上传进度->clear();
        按钮_开始上传->setEnabled(true);
        emit UploadFinished();
        break;
      case transfer::RunState::kStopping:
      case transfer::RunState::kStopped:
        break;  // the window is closing
    }
  });
}

UploadWindow::~UploadWindow() {
  // A worker still running (the window destroyed without its close request) is ended first; then
  // the model stops watching the rows before they go.
  service_.reset();
  delete model_;
  model_ = nullptr;
  if (theUploadWindow == this) theUploadWindow = nullptr;
}

std::string UploadWindow::TargetFolderId() {
  // The files go into the folder the disk list shows; without a main window (the window stays
  // open after a logout), into the one it showed last.
  if (MainWindow* main = MainWindow::Instance()) lastFolderId_ = main->Disk().CurrentFolderId();
  return lastFolderId_;
}

int UploadWindow::AddFiles(const std::string& paths) {
  std::string files;
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start < paths.size()) {
    std::size_t end = paths.find("\r\n", start);
    if (end == std::string::npos) end = paths.size();
    const std::string path = paths.substr(start, end - start);
    if (!path.empty() && transfer::IsDirectory(path)) {
      folders.push_back(path);
    } else if (!path.empty()) {
      files += (files.empty() ? "" : "\r\n") + path;
    }
    start = end + 2;
  }
  std::vector<transfer::RefusedUpload> refused;
  const int added = files.empty() ? 0 : service_->AddUploadFiles(files, TargetFolderId(), &refused);
  // The files refused here are named together with those of the folders, when there are any.
  if (!folders.empty()) {
    AddFolders(folders, std::move(refused));
  } else {
    ShowRefused(refused);
  }
  return added;
}

void UploadWindow::ShowRefused(const std::vector<transfer::RefusedUpload>& refused) {
  if (refused.empty()) return;
  Dialogs().Message(this, QStringLiteral("提示"), RefusedUploadsText(refused),
                    MessageIcon::Warning);
}

void UploadWindow::ShowProgress(quint64, const QString& fileName, qint64 total, qint64 sent,
                                qint64 speed, bool) {
  标签_上传进度->setText(QStringLiteral("正在上传：") + fileName + QStringLiteral("  ") +
                         ToQString(transfer::FormatSize(sent)) + QStringLiteral("/") +
                         ToQString(transfer::FormatSize(total)) + QStringLiteral("  ") +
                         ToQString(transfer::SpeedText(speed)));
}

void UploadWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The file name takes what the list grows by (or gives up when it shrinks).
  超级列表框_上传列表->setColumnWidth(
      UploadColumns::kFileName, std::max(80, kUploadFileNameWidth + width() - kUploadWindowWidth));
}

void UploadWindow::AddFolders(const std::vector<std::string>& dirs,
                              std::vector<transfer::RefusedUpload> refusedFiles) {
  const std::string target = TargetFolderId();
  api::Client* client = &client_;
  ++addingFolders_;
  BeginBusy(this);
  GuiPoster poster(this);
  auto shown = [this](int folders, int files) {
    标签1->setText(QStringLiteral("正在建立文件夹：%1 个，文件 %2 个").arg(folders).arg(files));
  };
  RunInBackground(
      this,
      [dirs, target, client, poster, shown] {
        std::vector<transfer::FolderUploadPlan> plans;
        for (const std::string& dir : dirs) {
          plans.push_back(transfer::PlanFolderUpload(
              *client, dir, target, [poster, shown](int folders, int files) {
                poster.Post([shown, folders, files] { shown(folders, files); });
                return true;
              }));
        }
        return plans;
      },
      [this, refused = std::move(refusedFiles)](
          const std::vector<transfer::FolderUploadPlan>& plans) mutable {
        --addingFolders_;
        EndBusy(this);
        标签1->setText(UploadLimitText());
        int added = 0;
        for (const transfer::FolderUploadPlan& plan : plans) {
          for (const transfer::PlannedUpload& file : plan.Files) {
            if (service_->AddUploadFile(file.Path, file.FolderId, &refused)) ++added;
          }
          refused.insert(refused.end(), plan.Refused.begin(), plan.Refused.end());
        }
        ShowRefused(refused);
        // The disk list shows the folders made.
        if (MainWindow* main = MainWindow::Instance()) main->Disk().Refresh();
        emit FoldersAdded(added);
      });
}

void UploadWindow::PickAndAddFiles() {
  const QStringList files = Dialogs().ChooseFiles(
      this, QStringLiteral("添加文件"), QDir::currentPath(), QStringLiteral("所有文件(*.*) (*)"));
  if (files.isEmpty()) return;
  std::vector<transfer::RefusedUpload> refused;
  service_->AddUploadFiles(FromQString(files.join(QStringLiteral("\r\n"))), TargetFolderId(),
                           &refused);
  ShowRefused(refused);
}

void UploadWindow::PickAndAddFolder() {
  const QString dir =
      Dialogs().ChooseDirectory(this, QStringLiteral("添加文件夹"), QDir::currentPath());
  if (dir.isEmpty()) return;
  AddFolders({FromQString(dir)});
}

void UploadWindow::StartUpload() { service_->StartUpload(); }

bool UploadWindow::Uploading() const { return service_->Uploading(); }

bool UploadWindow::RequestClose() {
  if (!service_->Uploading()) return true;
  if (!Dialogs().Question(this, QStringLiteral("提示"),
                          QStringLiteral("还有上传任务未完成，是否终止上传?"),
                          MessageIcon::Warning)) {
    return false;
  }
  service_->CancelUpload();
  return true;
}

void UploadWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void UploadWindow::closeEvent(QCloseEvent* event) {
  if (!RequestClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace qitong::ui
