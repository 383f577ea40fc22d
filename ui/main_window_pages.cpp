// MainWindow: the controls of its four pages, and the handlers of the settings page.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

#include "api/service_settings.h"
#include "transfer/format_size.h"
#include "transfer/local_paths.h"
#include "ui/control_placement.h"
#include "ui/dialog_service.h"
#include "ui/disk_browser.h"
#include "ui/drop_target.h"
#include "ui/main_window.h"
#include "ui/progress_delegate.h"
#include "ui/row_list_view.h"
#include "ui/status_parts.h"
#include "ui/tab_control.h"
#include "ui/text_codec.h"
#include "ui/toast.h"
#include "ui/transfer_list_proxy.h"
#include "ui/window_services.h"

namespace qitong::ui {

namespace {

// Positions are relative to `parent`. On the settings page they are only the form's starting
// values, which FitSettingsToText or LayOut may replace.
QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y,
                    int width, int height) {
  return Placed(new QPushButton(text, parent), name, x, y, width, height);
}

}  // namespace

// The constructor needs this done first: DiskBrowser, ConnectTransferEvents and LayOut all use the
// controls or models made here without testing them for null. The order of the AddPage calls fixes
// the page numbers, and SetTabCount is called with 1 for the download list and 2 for the completed
// list, so a new page put before those would send the counts to the wrong tabs.
void MainWindow::CreateControls() {
  选择夹_网盘 = Named(new TabControl(this), QStringLiteral("选择夹_网盘"));
  QWidget* diskPage = 选择夹_网盘->AddPage(QStringLiteral("我的网盘"));
  // The caption already has the form SetTabCount gives it, word then count, so an empty list reads
  // the same before and after the first count.
  QWidget* downloadPage = 选择夹_网盘->AddPage(QStringLiteral("下载列表0"));
  QWidget* completedPage = 选择夹_网盘->AddPage(QStringLiteral("下载完成0"));
  QWidget* settingsPage = 选择夹_网盘->AddPage(QStringLiteral("设置"));
  CreateDiskPage(diskPage);
  CreateDownloadPages(downloadPage, completedPage);
  CreateSettingsPage(settingsPage);
}

// Creates the path bar and both views of the disk list, without giving the bar or the icon view a
// place: LayOut does that whenever the window is resized.
void MainWindow::CreateDiskPage(QWidget* page) {
  工具条_文件路径 = Named(new QToolBar(page), QStringLiteral("工具条_文件路径"));
  工具条_文件路径->setToolButtonStyle(Qt::ToolButtonTextOnly);
  工具条_文件路径->setMovable(false);
  工具条_文件路径->setFloatable(false);
  工具条_文件路径->setContextMenuPolicy(Qt::PreventContextMenu);
  工具条_文件路径->setStyleSheet(
      // Colours from the palette, so that a dark desktop gets light text on dark buttons.
      QStringLiteral("QToolBar { spacing: 1px; padding: 0px; border: none; }"
                     "QToolButton { padding: 0px 6px; border: 1px solid palette(mid);"
                     " border-radius: 2px; background: palette(button); color: palette(button-text); }"
                     "QToolButton:hover { background: palette(alternate-base); }"
                     "QToolButton:checked { background: palette(highlight);"
                     " color: palette(highlighted-text); border-color: palette(dark); }"));
  // The view buttons stand at the end of the path bar without being path buttons (actions).
  const auto viewButton = [this](const QString& name, const QString& text, const QString& tip) {
    auto* button = Named(new QToolButton(工具条_文件路径), name);
    button->setText(text);
    button->setToolTip(tip);
    button->setCheckable(true);
    // Auto-exclusive buttons with the same parent form one group, so checking one view button
    // releases the other, and a click on the checked one leaves it checked.
    button->setAutoExclusive(true);
    // Reached with Tab (and chosen with Space); a click leaves the focus in the list.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
  };
  按钮_图标视图 = viewButton(QStringLiteral("按钮_图标视图"), QStringLiteral("图标"),
                             QStringLiteral("以图标显示文件"));
  按钮_详细信息视图 = viewButton(QStringLiteral("按钮_详细信息视图"), QStringLiteral("详细信息"),
                                 QStringLiteral("以列表显示文件的名称、大小、时间和备注"));

  超级列表框_网盘目录 = Named(new QListWidget(page), QStringLiteral("超级列表框_网盘目录"));
  QListWidget* list = 超级列表框_网盘目录;
  list->setViewMode(QListView::IconMode);
  list->setIconSize(QSize(60, 60));
  // A cell of 108 x 104 around a 60 pixel icon leaves 44 pixels of height for the name and the
  // spacing. A change of the icon size or of the number of text lines needs this changed too.
  list->setGridSize(QSize(108, 104));
  list->setMovement(QListView::Static);
  // The icons are arranged again when the width changes; without this the columns would stay as
  // they were first laid out.
  list->setResizeMode(QListView::Adjust);
  list->setFlow(QListView::LeftToRight);
  list->setWrapping(true);
  // Names wrap onto two lines under the icon; longer ones end in an ellipsis (the full name is
  // the item's tooltip).
  list->setWordWrap(true);
  list->setTextElideMode(Qt::ElideRight);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // The view's own drag and drop is off because dropped files are taken by 拖放对象1, which is set on
  // this viewport below.
  list->setDragDropMode(QAbstractItemView::NoDragDrop);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);

  超级列表框_网盘详细信息 =
      Named(new QTreeView(page), QStringLiteral("超级列表框_网盘详细信息"));
  QTreeView* details = 超级列表框_网盘详细信息;
  超级列表框_网盘目录->setAccessibleName(QStringLiteral("网盘文件"));
  details->setAccessibleName(QStringLiteral("网盘文件（详细信息）"));
  details->setRootIsDecorated(false);
  details->setItemsExpandable(false);
  // Lets the view take one row's height for all of them instead of measuring each, which holds
  // only as long as no row is made taller than the others.
  details->setUniformRowHeights(true);
  details->setAllColumnsShowFocus(true);
  details->setIconSize(QSize(20, 20));
  details->setSelectionMode(QAbstractItemView::ExtendedSelection);
  details->setSelectionBehavior(QAbstractItemView::SelectRows);
  details->setContextMenuPolicy(Qt::CustomContextMenu);
  details->setDragDropMode(QAbstractItemView::NoDragDrop);
  details->setEditTriggers(QAbstractItemView::NoEditTriggers);
  details->setExpandsOnDoubleClick(false);
  // A child hidden explicitly stays hidden when its parent is shown, so the window opens with the
  // icon view alone.
  details->hide();

  气球提示框1 = new Toast(this);
  // One drop target serves both views, so the constructor's single connection of FilesDropped to
  // DiskBrowser::AddDroppedFiles covers them both.
  拖放对象1 = new DropTarget(list->viewport());
  // Files dropped on the details view go the same way.
  拖放对象1->Watch(details->viewport());
}

// The steps build on each other: the models wrap the two lists, makeList puts a proxy and a view
// on each model, and makeFilter connects a text box to the proxy made before it.
void MainWindow::CreateDownloadPages(QWidget* downloadPage, QWidget* completedPage) {
  状态条_下载信息 = Named(new StatusParts(downloadPage), QStringLiteral("状态条_下载信息"));
  状态条_下载信息->SetPartText(0, QStringLiteral("没有任务"));
  状态条_下载信息->SetPartText(1, QString());
  状态条_下载信息->SetPartText(2, QStringLiteral("0 B/0 B"));
  状态条_下载信息->SetPartTip(2, QStringLiteral("0/0"));
  状态条_下载信息->SetPartText(3, ToQString(transfer::SpeedText(0)));

  // The tab captions and the waiting count listen to these source models, not to the proxies, so
  // filtering a view does not change the numbers shown.
  downloadsModel_ = new DownloadListModel(downloads_, this);
  completedModel_ = new DownloadListModel(completed_, this);
  // Both views share this delegate. A view does not take ownership of a delegate set on it, so the
  // window is its parent and frees it.
  auto* progressBars = new ProgressDelegate(this);

  // `proxy` is a reference to the member pointer, so the call also fills downloadsView_ or
  // completedView_. The connected lambdas outlive this function and therefore copy `view` and
  // `menu` instead of referring to them.
  const auto makeList = [&](QWidget* page, const QString& name, DownloadListModel* model,
                            TransferListProxy*& proxy, const QString& menu) {
    proxy = new TransferListProxy(DownloadColumns::kFileName, this);
    proxy->setSourceModel(model);
    auto* view = Named(new QTableView(page), name);
    view->setModel(proxy);
    // LayOut sets the column widths again at every resize, so a lasting change to them belongs
    // there.
    SetUpRowListView(*view, {50, 80, 80, 80, 80, 80, 80, 0});
    view->setItemDelegateForColumn(DownloadColumns::kProgress, progressBars);
    QHeaderView* header = view->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A click on a header sorts the view by that column, a second click the other way round,
    // a third shows the order of work again.
    header->setSortIndicatorClearable(true);
    // Must come before sorting is enabled: setSortingEnabled(true) sorts at once by the section
    // the indicator names. Section -1 means none, so the rows start in the order of the list.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // For an item view the signal's position is in viewport coordinates. Mapping it from the view
    // itself would put the menu too high by the height of the header.
    connect(view, &QTableView::customContextMenuRequested, this,
            [this, view, menu](const QPoint& pos) {
              menus_.Popup(menu, this, view->viewport()->mapToGlobal(pos));
            });
    auto* keyboardMenu = new QAction(view);
    keyboardMenu->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    // The keys act only while this list or a child of it has the focus. Both lists can thus use
    // the same keys, and the filter box, a sibling of the list, does not trigger them.
    keyboardMenu->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(keyboardMenu);
    connect(keyboardMenu, &QAction::triggered, this,
            [this, view, menu] { PopupListMenuFromKeyboard(view, menu); });
    return view;
  };
  const auto makeFilter = [this](QWidget* page, const QString& name, TransferListProxy* proxy) {
    auto* box = Named(new QLineEdit(page), name);
    box->setPlaceholderText(QStringLiteral("筛选文件名"));
    box->setAccessibleName(QStringLiteral("筛选文件名"));
    box->setClearButtonEnabled(true);
    // textChanged is sent for typing, the clear button and setText alike, so the filter follows
    // the box however its text changes. Rows it hides stay in the list and in the source model.
    connect(box, &QLineEdit::textChanged, proxy, &TransferListProxy::SetFileNameFilter);
    return box;
  };
  超级列表框_下载列表 = makeList(downloadPage, QStringLiteral("超级列表框_下载列表"),
                                 downloadsModel_, downloadsView_, kDownloadingMenu);
  超级列表框_下载完成 = makeList(completedPage, QStringLiteral("超级列表框_下载完成"),
                                 completedModel_, completedView_, kCompletedMenu);
  超级列表框_下载列表->setAccessibleName(QStringLiteral("下载列表"));
  超级列表框_下载完成->setAccessibleName(QStringLiteral("下载完成"));
  编辑框_筛选下载列表 =
      makeFilter(downloadPage, QStringLiteral("编辑框_筛选下载列表"), downloadsView_);
  编辑框_筛选下载完成 =
      makeFilter(completedPage, QStringLiteral("编辑框_筛选下载完成"), completedView_);
}

// The menu opens under the file name cell of the current row, whichever column is current. A cell
// at (80, 60) of 300 x 20 gives (80, 79), since QRect's bottom is top + height - 1. With no
// current row, or no visible rectangle for it, the menu opens at the viewport's top left corner.
void MainWindow::PopupListMenuFromKeyboard(QTableView* view, const QString& menu) {
  QPoint at(0, 0);
  const QModelIndex current = view->currentIndex();
  if (current.isValid()) {
    const QRect row = view->visualRect(current.siblingAtColumn(DownloadColumns::kFileName));
    at = row.isValid() ? row.bottomLeft() : at;
  }
  menus_.Popup(menu, this, view->viewport()->mapToGlobal(at));
}

// Defaults are set before the signals are connected, so building the page writes no settings. The
// controls inside 分组框_下载设置 are placed relative to it and must be created after it.
void MainWindow::CreateSettingsPage(QWidget* page) {
  按钮_个人中心 =
      Button(page, QStringLiteral("按钮_个人中心"), QStringLiteral("个人中心"), 8, 40, 80, 32);
  按钮_回收站 =
      Button(page, QStringLiteral("按钮_回收站"), QStringLiteral("回收站"), 96, 40, 80, 32);
  按钮_获取最新版本 = Button(page, QStringLiteral("按钮_获取最新版本"),
                             QStringLiteral("获取最新版本"), 184, 40, 80, 32);
  // This x and that of 编辑框_账号 last until LayOut ties both to the right edge: at a width of 666 the
  // button moves to 566 and the 192 pixel wide field to 354. Their y values stay.
  按钮_退出登录 =
      Button(page, QStringLiteral("按钮_退出登录"), QStringLiteral("退出登录"), 372, 40, 80, 32);
  编辑框_账号 = Placed(new QLineEdit(page), QStringLiteral("编辑框_账号"), 496, 48, 192, 20);
  编辑框_账号->setAccessibleName(QStringLiteral("账号"));
  编辑框_账号->setReadOnly(true);

  分组框_下载设置 = Placed(new QGroupBox(QStringLiteral("下载设置"), page),
                           QStringLiteral("分组框_下载设置"), 8, 88, 624, 144);
  const auto box = [this](const QString& name, const QString& text, int y) {
    return Placed(new QCheckBox(text, 分组框_下载设置), name, 16, y, 120, 24);
  };
  选择框_智能处理ke扩展名 =
      box(QStringLiteral("选择框_智能处理ke扩展名"), QStringLiteral("智能处理ke扩展名"), 24);
  选择框_启动断点续载 =
      box(QStringLiteral("选择框_启动断点续载"), QStringLiteral("启用断点续载"), 48);
  选择框_固定下载储存位置 =
      box(QStringLiteral("选择框_固定下载储存位置"), QStringLiteral("固定下载储存位置"), 72);
  // A new configuration resumes a stopped download from its checked partial file and gives
  // files the service made "name.png.ke" their own names back; a saved choice overrides both.
  const transfer::DownloadSettings defaults;
  选择框_智能处理ke扩展名->setChecked(defaults.SmartKeExtension);
  选择框_启动断点续载->setChecked(defaults.ResumeDownloads);
  编辑框_固定下载储存位置 = Placed(new QLineEdit(分组框_下载设置),
                                   QStringLiteral("编辑框_固定下载储存位置"), 144, 74, 408, 20);
  按钮_选择固定下载储存位置 = Button(分组框_下载设置, QStringLiteral("按钮_选择固定下载储存位置"),
                                     QStringLiteral("选择"), 560, 72, 56, 24);
  标签_下载连接数 = Placed(new QLabel(QStringLiteral("每个文件的下载连接数"), 分组框_下载设置),
                           QStringLiteral("标签_下载连接数"), 20, 100, 124, 24);
  数值框_下载连接数 = Placed(new QSpinBox(分组框_下载设置), QStringLiteral("数值框_下载连接数"),
                             144, 100, 56, 24);
  // The spin box clamps whatever is set later to this range, including the value FirstActivation
  // loads, so the range has to be set before the value.
  数值框_下载连接数->setRange(1, transfer::kMostDownloadConnections);
  数值框_下载连接数->setValue(transfer::kDefaultDownloadConnections);
  数值框_下载连接数->setToolTip(
      QStringLiteral("服务器支持分段下载时，每个文件同时使用的连接数（1：单连接）"));
  标签_下载连接数->setBuddy(数值框_下载连接数);
  // Needs the controls above to exist, because it measures and moves them. changeEvent calls it
  // again when the font changes.
  FitSettingsToText();

  // `clicked` comes from the user's click and not from setChecked, so restoring the saved choices
  // in FirstActivation does not save them again. `toggled` would.
  connect(选择框_智能处理ke扩展名, &QCheckBox::clicked, this,
          [this] { OnSettingBoxClicked(选择框_智能处理ke扩展名); });
  connect(选择框_启动断点续载, &QCheckBox::clicked, this,
          [this] { OnSettingBoxClicked(选择框_启动断点续载); });
  connect(选择框_固定下载储存位置, &QCheckBox::clicked, this, [this] { OnFixedDirBoxClicked(); });
  connect(按钮_选择固定下载储存位置, &QPushButton::clicked, this, [this] { OnChooseFixedDir(); });
  connect(编辑框_固定下载储存位置, &QLineEdit::editingFinished, this, [this] { OnFixedDirTyped(); });
  // A text set by the program (loaded, chosen, filled in) is taken as it is; a typed one is
  // checked when the typing ends.
  connect(编辑框_固定下载储存位置, &QLineEdit::textChanged, this, [this](const QString& text) {
    // setText clears the modified flag and typing sets it, which is how the two sources are told
    // apart here.
    if (!编辑框_固定下载储存位置->isModified()) acceptedFixedDir_ = text;
  });
  connect(数值框_下载连接数, &QSpinBox::valueChanged, this, [this](int connections) {
    // valueChanged is also sent for setValue. When the switch already holds the number there is
    // nothing to store, and the settings file is not written.
    if (client_.Switches().DownloadConnections == connections) return;
    client_.Switches().DownloadConnections = connections;
    SaveSettingsNow();
  });
  connect(按钮_个人中心, &QPushButton::clicked, this,
          [] { OpenInBrowser(api::AccountUrl("/mydisk.php?item=profile&action=mypower")); });
  connect(按钮_回收站, &QPushButton::clicked, this,
          [] { OpenInBrowser(api::AccountUrl("/mydisk.php?item=recycle&action=files")); });
  connect(按钮_获取最新版本, &QPushButton::clicked, this,
          [] { OpenInBrowser(api::ReleasePageUrl()); });
  connect(按钮_退出登录, &QPushButton::clicked, this, [this] { Logout(); });
}

// Widths are worked out from the form's numbers and the present size hints, not from the present
// widths, so repeated calls do not add up and a return to a smaller font narrows the controls
// again. The y positions are left alone.
void MainWindow::FitSettingsToText() {
  // The form's places and sizes hold for the form's font; a larger font widens a control to its
  // text and moves what stands right of it, never clipping a caption.
  const auto wide = [](QWidget* control, int formWidth) {
    // With a form width of 80, a caption needing 70 keeps 80 and one needing 104 gets 104.
    return std::max(formWidth, control->sizeHint().width());
  };
  int left = 8;
  for (QPushButton* button : {按钮_个人中心, 按钮_回收站, 按钮_获取最新版本}) {
    button->setGeometry(left, button->y(), wide(button, 80), std::max(32, button->sizeHint().height()));
    // QRect's right() is x + width - 1, so adding 9 leaves a gap of 8 pixels: a button at 8 with
    // width 80 ends at 87 and the next starts at 96, as on the form.
    left = button->geometry().right() + 9;
  }
  // The three boxes share the width of the widest, so that the fields beside them can start at one
  // common x.
  int column = 120;
  for (QCheckBox* box : {选择框_智能处理ke扩展名, 选择框_启动断点续载, 选择框_固定下载储存位置}) {
    column = std::max(column, box->sizeHint().width());
  }
  for (QCheckBox* box : {选择框_智能处理ke扩展名, 选择框_启动断点续载, 选择框_固定下载储存位置}) {
    box->resize(column, std::max(24, box->sizeHint().height()));
  }
  标签_下载连接数->resize(wide(标签_下载连接数, 124), std::max(24, 标签_下载连接数->sizeHint().height()));
  // At the form's sizes all three terms are 144 (16 + 120 + 8 and 20 + 124). The label must have
  // its new width before this line reads it.
  const int fieldLeft =
      std::max({144, 16 + column + 8, 标签_下载连接数->x() + 标签_下载连接数->width()});
  // What the field loses on the left it gives up in width, so its right edge stays put: a column
  // of 150 gives fieldLeft 174, shift 30 and width 378, and 174 + 378 is still 144 + 408. Once
  // shift passes 288 the width stops at 120 and the 选择 button moves right instead.
  const int shift = fieldLeft - 144;
  编辑框_固定下载储存位置->setGeometry(fieldLeft, 编辑框_固定下载储存位置->y(),
                                      std::max(120, 408 - shift),
                                      std::max(20, 编辑框_固定下载储存位置->sizeHint().height()));
  按钮_选择固定下载储存位置->setGeometry(
      编辑框_固定下载储存位置->geometry().right() + 9, 按钮_选择固定下载储存位置->y(),
      wide(按钮_选择固定下载储存位置, 56), std::max(24, 按钮_选择固定下载储存位置->sizeHint().height()));
  数值框_下载连接数->move(fieldLeft, 数值框_下载连接数->y());
}

// Every box other than 选择框_智能处理ke扩展名 is treated as the resume switch, so a further check box needs
// a branch of its own. The switch is set first because SaveSettingsNow builds what it saves from
// the client's switches.
void MainWindow::OnSettingBoxClicked(QCheckBox* box) {
  if (box == 选择框_智能处理ke扩展名) {
    client_.Switches().SmartKeExtension = box->isChecked();
  } else {
    client_.Switches().ResumeDownloads = box->isChecked();
  }
  SaveSettingsNow();
}

// An empty location is filled in whether the box was just ticked or cleared. This happens before
// saving, because SaveSettingsNow reads the folder from the text field.
void MainWindow::OnFixedDirBoxClicked() {
  if (编辑框_固定下载储存位置->text().isEmpty()) {
    std::string dir = transfer::DefaultDownloadDir();
    // Drops the last character whatever it is, and pop_back needs a non-empty string:
    // DefaultDownloadDir has to return a path that ends in "/".
    dir.pop_back();  // shown without its last "/"
    编辑框_固定下载储存位置->setText(ToQString(dir));
    transfer::EnsureDirectory(dir);
  }
  client_.Switches().UseFixedDownloadDir = 选择框_固定下载储存位置->isChecked();
  SaveSettingsNow();
}

// Refuses a relative path such as "Downloads" and a path that names an existing file. A folder
// that does not exist yet is accepted, since only something present that is not a directory counts
// as a problem.
void MainWindow::OnFixedDirTyped() {
  QLineEdit* box = 编辑框_固定下载储存位置;
  // Editing ends on Return and again when the focus leaves. Both outcomes below call setText,
  // which clears the modified flag, so the second signal returns here without another check,
  // message or save.
  if (!box->isModified()) return;
  const QString typed = box->text().trimmed();
  const std::string path = FromQString(typed);
  QString problem;
  if (!typed.isEmpty() && !transfer::IsAbsolutePath(path)) {
    problem = QStringLiteral("下载储存位置须是完整的文件夹路径（以“/”开头），不能是“%1”。\r\n"
                             "请输入完整路径，或用“选择”挑选文件夹。")
                  .arg(typed);
  } else if (transfer::FileExists(path) && !transfer::IsDirectory(path)) {
    problem = QStringLiteral("该位置不能进行保存\r\n") + typed;
  }
  if (!problem.isEmpty()) {
    // The box takes its last good text back first: the message box takes the focus, which
    // ends the editing once more.
    box->setText(acceptedFixedDir_);
    Dialogs().Message(this, QStringLiteral("提示"), problem, MessageIcon::Information);
    box->setFocus();
    return;
  }
  // An empty text is taken: the default folder is filled in when a download needs one.
  box->setText(typed);
  // Comes after the trimmed text is back in the box, since the saved folder is read from there.
  SaveSettingsNow();
}

void MainWindow::OnChooseFixedDir() {
  std::optional<std::string> chosen = transferEvents_.ChooseSaveDirectory();
  // No value means no folder was chosen, and the present location stays.
  if (!chosen) return;
  // Stricter than for a typed path: the chosen folder must already exist.
  if (!transfer::IsDirectory(*chosen)) {
    Dialogs().Message(this, QStringLiteral("提示"),
                      QStringLiteral("该位置不能进行保存\r\n") + ToQString(*chosen),
                      MessageIcon::Information);
    return;
  }
  // A changed text reaches acceptedFixedDir_ and transferEvents_ through the textChanged
  // connections. The settings are not written at this point; SaveSettingsNow reads the box the
  // next time it runs.
  编辑框_固定下载储存位置->setText(ToQString(*chosen));
}

}  // namespace qitong::ui
