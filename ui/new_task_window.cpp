// NewTaskWindow: its controls, the parse off the GUI thread, renaming, the storage folder and the
// hand-over of the ticked files to the download list.
#include "ui/new_task_window.h"

#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/text.h"
#include "net/abort_token.h"
#include "share/task_text.h"
#include "transfer/folder_tree.h"
#include "transfer/item_list.h"
#include "transfer/local_paths.h"
#include "ui/background_work.h"
#include "ui/control_placement.h"
#include "ui/dialog_service.h"
#include "ui/main_window.h"
#include "ui/palette_colours.h"
#include "ui/text_codec.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

// Each cell keeps the text it was given as the system's bytes, so that what was not edited
// reaches the download list byte for byte.
constexpr int kRawRole = Qt::UserRole + 1;
// The name the "类型" column was last derived from.
constexpr int kTypedNameRole = Qt::UserRole + 2;
// On column 0: why the row's link failed (the system's bytes); empty for a usable row.
constexpr int kFailureRole = Qt::UserRole + 3;

enum Column {
  kName = 0,
  kType,
  kSize,
  kShareLink,
  kPassword,
  kDirectLink,
  kFolder,  // the shared folder's name
  kColumnCount
};

// Only the name can be edited in place.
class NameOnlyDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (index.column() != kName) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
};

QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

// The cell's text as the system's bytes: the original when unchanged. A failed row shows other
// texts than it holds and cannot be edited: its original is its text.
std::string CellText(const QTreeWidgetItem& item, int column) {
  const std::string raw = item.data(column, kRawRole).toByteArray().toStdString();
  if (item.text(column) == ToQString(raw)) return raw;
  if (!item.data(kName, kFailureRole).toByteArray().isEmpty()) return raw;
  return FromQString(item.text(column));
}

}  // namespace

NewTaskWindow::NewTaskWindow(MainWindow& main) : QDialog(&main), main_(main) {
  setObjectName(QStringLiteral("NewTaskWindow"));
  setWindowTitle(QStringLiteral("新建任务"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  编辑框_任务地址 = Named(new QPlainTextEdit(this), QStringLiteral("编辑框_任务地址"));
  编辑框_任务地址->setLineWrapMode(QPlainTextEdit::NoWrap);
  按钮_解析 = Named(new QPushButton(QStringLiteral("解析"), this), QStringLiteral("按钮_解析"));
  超级列表框1 = Named(new QTreeWidget(this), QStringLiteral("超级列表框1"));
  编辑框_储存位置 = Named(new QLineEdit(this), QStringLiteral("编辑框_储存位置"));
  编辑框_任务地址->setAccessibleName(QStringLiteral("分享链接和下载地址"));
  超级列表框1->setAccessibleName(QStringLiteral("解析出的文件"));
  编辑框_储存位置->setAccessibleName(QStringLiteral("储存位置"));
  按钮_选择储存目录 =
      Named(new QPushButton(QStringLiteral("..."), this), QStringLiteral("按钮_选择储存目录"));
  按钮_加入下载列表 = Named(new QPushButton(QStringLiteral("加入下载列表"), this),
                            QStringLiteral("按钮_加入下载列表"));
  选择框_文件夹子目录 =
      Named(new QCheckBox(QStringLiteral("分享文件夹的文件保存到以文件夹命名的子目录"), this),
            QStringLiteral("选择框_文件夹子目录"));
  选择框_文件夹子目录->setChecked(true);
  LayOut();
  for (QPushButton* button : {按钮_解析, 按钮_选择储存目录, 按钮_加入下载列表}) {
    button->setAutoDefault(false);
  }

  QTreeWidget* list = 超级列表框1;
  list->setColumnCount(kColumnCount);
  list->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("类型"), QStringLiteral("大小"),
                         QStringLiteral("文件外链"), QStringLiteral("文件密码"),
                         QStringLiteral("文件直链"), QStringLiteral("文件夹")});
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  list->setItemDelegate(new NameOnlyDelegate(list));
  list->header()->setStretchLastSection(false);
  list->header()->setMinimumSectionSize(0);
  const int widths[] = {200, 50, 80, 0, 0, 0, 0};
  for (int column = 0; column < kColumnCount; ++column) {
    list->setColumnWidth(column, widths[column]);
    list->setColumnHidden(column, widths[column] == 0);
  }
  connect(list, &QTreeWidget::itemChanged, this, &NewTaskWindow::OnItemChanged);
  connect(按钮_解析, &QPushButton::clicked, this, &NewTaskWindow::ParseOrStop);
  connect(按钮_选择储存目录, &QPushButton::clicked, this, &NewTaskWindow::ChooseFolder);
  connect(按钮_加入下载列表, &QPushButton::clicked, this, &NewTaskWindow::AddToDownloadList);

  编辑框_储存位置->setText(main_.编辑框_固定下载储存位置->text());
  if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
    编辑框_任务地址->setPlainText(clipboard->text());
  }
}

NewTaskWindow::~NewTaskWindow() { StopParse(); }

void NewTaskWindow::LayOut() {
  // At 380 x 510 every control stands where the form puts it (编辑框_任务地址 8, 16, 360 x 150
  // ... 选择框_文件夹子目录 8, 478, 360 x 24); a larger window gives its room to the list and
  // widens the rows.
  编辑框_任务地址->setFixedHeight(150);
  按钮_解析->setFixedHeight(32);
  超级列表框1->setMinimumHeight(60);
  编辑框_储存位置->setFixedHeight(20);
  按钮_选择储存目录->setFixedSize(40, 24);
  按钮_加入下载列表->setFixedHeight(32);
  选择框_文件夹子目录->setFixedHeight(24);

  auto* storage = new QHBoxLayout();
  storage->setContentsMargins(0, 0, 1, 0);
  storage->setSpacing(2);
  auto* storageEdit = new QVBoxLayout();
  storageEdit->setContentsMargins(0, 3, 0, 1);
  storageEdit->addWidget(编辑框_储存位置);
  storage->addLayout(storageEdit, 1);
  storage->addWidget(按钮_选择储存目录);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 16, 12, 8);
  column->setSpacing(0);
  column->addWidget(编辑框_任务地址);
  column->addSpacing(2);
  column->addWidget(按钮_解析);
  column->addSpacing(8);
  column->addWidget(超级列表框1, 1);
  column->addSpacing(5);
  column->addLayout(storage);
  column->addSpacing(3);
  column->addWidget(按钮_加入下载列表);
  column->addSpacing(6);
  column->addWidget(选择框_文件夹子目录);

  resize(380, 510);
  move(50, 50);
  column->activate();
}

std::vector<share::TaskRow> NewTaskWindow::Rows() const {
  std::vector<share::TaskRow> rows;
  for (int index = 0; index < 超级列表框1->topLevelItemCount(); ++index) {
    const QTreeWidgetItem& item = *超级列表框1->topLevelItem(index);
    share::TaskRow row;
    row.Name = CellText(item, kName);
    row.Type = CellText(item, kType);
    row.Size = CellText(item, kSize);
    row.ShareLink = CellText(item, kShareLink);
    row.Password = CellText(item, kPassword);
    row.DirectLink = CellText(item, kDirectLink);
    row.Folder = CellText(item, kFolder);
    row.FailureText = item.data(kName, kFailureRole).toByteArray().toStdString();
    row.Checked = item.checkState(kName) == Qt::Checked;
    rows.push_back(std::move(row));
  }
  return rows;
}

void NewTaskWindow::ParseOrStop() {
  if (parsing_) {
    StopParse();
    return;
  }
  超级列表框1->clear();
  parsing_ = true;
  cancel_ = std::make_shared<net::AbortToken>();
  按钮_解析->setText(QStringLiteral("停止解析"));
  按钮_加入下载列表->setEnabled(false);
  BeginBusy(this);
  const std::string text = FromQString(编辑框_任务地址->toPlainText());
  const bool smartKeExtension = main_.Client().Switches().SmartKeExtension;
  GuiPoster poster(this);
  RunInBackground(
      this,
      [text, smartKeExtension, poster, cancel = cancel_, this] {
        share::ParseTaskText(
            text, smartKeExtension,
            [poster, this](const share::TaskRow& row) {
              poster.Post([this, row] { AppendRow(row); });
            },
            cancel.get());
      },
      [this] {
        const bool stopped = cancel_ && cancel_->IsAborted();
        parsing_ = false;
        cancel_.reset();
        // A text without any http(s) address would otherwise leave the list empty without a
        // word.
        if (!stopped && 超级列表框1->topLevelItemCount() == 0 &&
            !编辑框_任务地址->toPlainText().trimmed().isEmpty()) {
          ShowToast(0, 0,
                    QStringLiteral("没有找到链接：外链和下载地址以 http:// 或 https:// 开头"));
        }
        EndBusy(this);
        按钮_解析->setEnabled(true);
        按钮_解析->setText(QStringLiteral("解析"));
        按钮_加入下载列表->setEnabled(true);
        emit ParseFinished();
      });
}

void NewTaskWindow::StopParse() {
  if (!parsing_ || !cancel_) return;
  cancel_->Abort();
  // The parse ends with the request it is waiting for; ParseFinished follows.
  按钮_解析->setEnabled(false);
  按钮_解析->setText(QStringLiteral("正在停止..."));
}

void NewTaskWindow::AppendRow(const share::TaskRow& row) {
  auto* item = new QTreeWidgetItem();
  const std::string cells[] = {row.Name,     row.Type,       row.Size,  row.ShareLink,
                               row.Password, row.DirectLink, row.Folder};
  for (int column = 0; column < kColumnCount; ++column) {
    item->setText(column, ToQString(cells[column]));
    item->setData(column, kRawRole, Bytes(cells[column]));
  }
  if (row.Failed()) {
    ShowFailure(*item, row);
  } else {
    item->setToolTip(kName, item->text(kName));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
  }
  item->setData(kName, kTypedNameRole, item->text(kName));
  item->setCheckState(kName, row.Checked && !row.Failed() ? Qt::Checked : Qt::Unchecked);
  超级列表框1->addTopLevelItem(item);
  emit RowListed(超级列表框1->topLevelItemCount() - 1);
}

void NewTaskWindow::ShowFailure(QTreeWidgetItem& item, const share::TaskRow& row) {
  // The row says which link failed and why, and cannot be ticked or renamed: its tick box stays
  // empty and "加入下载列表" passes it over.
  const QString reason = ToQString(row.FailureText);
  const QString link = ToQString(row.ShareLink);
  if (row.Name.empty() || row.Name == row.FailureText) item.setText(kName, link);
  item.setText(kSize, reason);
  item.setData(kName, kFailureRole, Bytes(row.FailureText));
  item.setFlags(item.flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEditable));
  const QString tip = QStringLiteral("解析失败：") + reason + QStringLiteral("\n") + link;
  const QBrush dimmed = palette().brush(QPalette::Disabled, QPalette::Text);
  for (int column = 0; column < kColumnCount; ++column) {
    item.setToolTip(column, tip);
    item.setForeground(column, dimmed);
  }
  item.setForeground(kSize, QBrush(FailureColour(palette())));
}

void NewTaskWindow::OnItemChanged(QTreeWidgetItem* item, int column) {
  // Ticking a row reports column 0 too; only a new name changes the type.
  if (column != kName || item->text(kName) == item->data(kName, kTypedNameRole).toString()) return;
  item->setData(kName, kTypedNameRole, item->text(kName));
  item->setToolTip(kName, item->text(kName));
  item->setText(kType, ToQString(core::FileExtension(FromQString(item->text(kName)))));
}

void NewTaskWindow::ChooseFolder() {
  const QString chosen =
      Dialogs().ChooseDirectory(this, QStringLiteral("请选择保存位置"), 编辑框_储存位置->text());
  if (chosen.isEmpty()) return;
  const std::string directory = transfer::WithTrailingSlash(FromQString(chosen));
  if (!transfer::IsDirectory(directory)) {
    Dialogs().Information(this, QStringLiteral("提示"),
                          QStringLiteral("该位置不能进行保存\r\n") + ToQString(directory));
    return;
  }
  编辑框_储存位置->setText(ToQString(directory));
}

void NewTaskWindow::AddToDownloadList() {
  if (parsing_) return;
  // The rows' 保存位置 is a directory ending with "/", also when the text was typed by hand.
  const std::string storage = transfer::WithTrailingSlash(FromQString(编辑框_储存位置->text()));
  const bool folderSubdirs = 选择框_文件夹子目录->isChecked();
  transfer::DownloadList& downloads = main_.Downloads();
  int skipped = 0;
  for (const share::TaskRow& row : Rows()) {
    // A failed link is never queued, ticked or not: it would only fail again.
    if (!row.Checked || row.Failed()) continue;
    std::string dir = storage;
    if (folderSubdirs && !row.Folder.empty()) dir += transfer::SafeFolderName(row.Folder) + "/";
    // A task the list holds already (the same link, or the same file into the same folder) is
    // not queued a second time: two downloads of it would write the same file.
    const bool queued =
        downloads.Find([&row, &dir](const transfer::DownloadItem& item) {
          const bool sameLink = row.ShareLink.empty()
                                    ? item.ShareLink.empty() && item.DirectLink == row.DirectLink
                                    : item.ShareLink == row.ShareLink;
          return sameLink || (item.FileName == row.Name && item.SaveDir == dir);
        }) >= 0;
    if (queued) {
      ++skipped;
      continue;
    }
    if (folderSubdirs && !row.Folder.empty()) transfer::EnsureDirectory(dir);
    downloads.AppendNumbered(transfer::WaitingDownload(row.Name, row.Size, row.ShareLink,
                                                       row.Password, dir, row.DirectLink));
  }
  if (skipped > 0) {
    main_.ShowToast(0, 0, QStringLiteral("%1 个任务已在下载列表中，未重复添加").arg(skipped));
  }
  accept();
}

void NewTaskWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The layout has placed the list already: "文件名" takes what the list grows by over the form's
  // 360 pixels, and gives it back when the window shrinks again.
  超级列表框1->setColumnWidth(kName, std::max(200, 200 + 超级列表框1->width() - 360));
}

void NewTaskWindow::closeEvent(QCloseEvent* event) {
  StopParse();
  QDialog::closeEvent(event);
}

void NewTaskWindow::reject() {
  StopParse();
  QDialog::reject();
}

}  // namespace qitong::ui
