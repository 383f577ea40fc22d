// DiskBrowser: the icon and details views of the disk list, the choice between them, and their
// keys.
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QLayout>
#include <QListWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "core/config.h"
#include "core/text.h"
#include "ui/disk_browser.h"
#include "ui/disk_details_model.h"
#include "ui/main_window.h"
#include "ui/menu_dispatcher.h"

namespace qitong::ui {

namespace {

using core::literals::operator""_gbk;

// Where the choice of view is kept.
std::string ViewSection() { return "界面"_gbk; }
std::string ViewKey() { return "网盘视图"_gbk; }
// Only this exact text brings up the details view at startup; a missing or different value leaves
// the icons.
std::string DetailsValue() { return "详细信息"_gbk; }
std::string IconsValue() { return "图标"_gbk; }

// Room between the last path button and the view buttons.
constexpr int kViewButtonsGap = 8;

}  // namespace

void DiskBrowser::SetUpViews() {
  detailsModel_ = new DiskDetailsModel(this);
  detailsSorter_ = new DiskDetailsSorter(this);
  detailsSorter_->setSourceModel(detailsModel_);
  details_.setModel(detailsSorter_);
  QHeaderView* header = details_.header();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(true);
  // No sort column until one is clicked: the rows stand in listing order.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  details_.setSortingEnabled(true);
  details_.setColumnWidth(DiskDetailsColumns::kName, 280);
  details_.setColumnWidth(DiskDetailsColumns::kSize, 80);
  details_.setColumnWidth(DiskDetailsColumns::kTime, 140);

  listFocus_ = list_.focusPolicy();
  connect(&details_, &QTreeView::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowContextMenu(pos); });
  connect(&details_, &QTreeView::doubleClicked, this,
          [this](const QModelIndex&) { OpenSelected(); });
  connect(&iconButton_, &QToolButton::clicked, this, [this] { ShowDetails(false); });
  connect(&detailsButton_, &QToolButton::clicked, this, [this] { ShowDetails(true); });
  details_.installEventFilter(this);
  pathBar_.installEventFilter(this);
  iconButton_.installEventFilter(this);
  detailsButton_.installEventFilter(this);

  // The path buttons end where the view buttons begin (the bar shows its overflow button there).
  const int buttonsWidth = iconButton_.sizeHint().width() + detailsButton_.sizeHint().width();
  pathBar_.setContentsMargins(0, 0, buttonsWidth + kViewButtonsGap, 0);
  PlaceViews();
  SetDetailsShown(core::ReadConfigValue(ViewSection(), ViewKey()) == DetailsValue(), false);
}

QAbstractItemView& DiskBrowser::ShownView() const {
  if (detailsShown_) return details_;
  return list_;
}

void DiskBrowser::ShowDetails(bool details) { SetDetailsShown(details, true); }

void DiskBrowser::SetDetailsShown(bool details, bool remember) {
  // Set before the early return, so the buttons match the view even when the click asked for the
  // one already shown.
  iconButton_.setChecked(!details);
  detailsButton_.setChecked(details);
  if (details == detailsShown_) return;
  if (remember) {
    core::WriteConfigValue(ViewSection(), ViewKey(), details ? DetailsValue() : IconsValue());
  }
  // Selection, current row and focus are read before detailsShown_ changes, because ShownView and
  // ListingRow answer for the view that flag names. They are held as listing rows, which mean the
  // same in both views: row 5 of the icons may stand third in a sorted details view.
  const std::vector<int> selected = SelectedRows();
  const int current = CurrentRow();
  const bool hadFocus = ShownView().hasFocus();
  detailsShown_ = details;
  // The icon view stays where it is under the details view (the place follows it), but takes
  // no focus while covered.
  list_.setFocusPolicy(details ? Qt::NoFocus : listFocus_);
  details_.setVisible(details);
  if (details) details_.raise();
  QAbstractItemView& view = ShownView();
  SelectInView(selected, current);
  if (current >= 0) view.scrollTo(ViewIndex(current));
  if (hadFocus) view.setFocus();
  // The loading indicator stands in the view shown.
  const bool listing = !loadingIndicator_->isHidden();
  // QWidget::setParent hides the widget, so its state is read beforehand and the indicator is
  // shown again afterwards if it was in use.
  loadingIndicator_->setParent(&view);
  if (listing) ShowLoadingIndicator(true);
}

// Lays the details view exactly over the icon view and fills the view buttons in from the right
// edge. In a bar 400 wide with buttons of 24, the details button starts at 376 and the icon button
// at 352.
void DiskBrowser::PlaceViews() {
  details_.setGeometry(list_.geometry());
  const int height = pathBar_.height();
  int right = pathBar_.width();
  for (QToolButton* button : {&detailsButton_, &iconButton_}) {
    const int width = button->sizeHint().width();
    right -= width;
    button->setGeometry(right, 0, width, height);
  }
}

// Turns an index of the shown view into a listing row, or -1 for an invalid index. The index must
// belong to the view shown now, since detailsShown_ alone decides whether it is mapped through the
// sorter.
int DiskBrowser::ListingRow(const QModelIndex& viewIndex) const {
  if (!viewIndex.isValid()) return -1;
  return detailsShown_ ? detailsSorter_->mapToSource(viewIndex).row() : viewIndex.row();
}

// The inverse of ListingRow: a row outside the list gives an invalid index, which callers test
// for.
QModelIndex DiskBrowser::ViewIndex(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  if (detailsShown_) return detailsSorter_->mapFromSource(detailsModel_->index(row, 0));
  return list_.model()->index(row, 0);
}

int DiskBrowser::CurrentRow() const { return ListingRow(ShownView().currentIndex()); }

// Replaces the selection of the shown view with the given listing rows; an empty vector clears it,
// and rows no longer in the list are skipped. The current index is moved with NoUpdate so that
// this step leaves the selection alone.
void DiskBrowser::SelectInView(const std::vector<int>& selected, int current) {
  QItemSelectionModel* selection = ShownView().selectionModel();
  if (const QModelIndex index = ViewIndex(current); index.isValid()) {
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
  QItemSelection rows;
  for (int row : selected) {
    if (const QModelIndex index = ViewIndex(row); index.isValid()) rows.select(index, index);
  }
  // Rows widens each first-column index to the full row, and a single call replaces the selection
  // in one change.
  selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The last button is the folder shown, so its parent is at count - 2: with three buttons this goes
// to index 1. With a single button there is nowhere to go.
void DiskBrowser::GoUp() {
  if (PathButtonCount() > 1) GoToPathButton(PathButtonCount() - 2);
}

void DiskBrowser::ShowContextMenuAtCurrent() {
  QAbstractItemView& view = ShownView();
  QPoint at(4, 4);
  if (const QModelIndex current = view.currentIndex(); current.isValid()) {
    // Scrolling comes first, because visualRect is given in viewport coordinates and they change
    // as the view scrolls.
    view.scrollTo(current);
    at = view.visualRect(current).center();
  }
  ShowContextMenu(at);
}

bool DiskBrowser::IsViewKey(const QKeyEvent& key) const {
  if (key.matches(QKeySequence::SelectAll)) return true;
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_F2:
    case Qt::Key_F5:
    case Qt::Key_Delete:
    case Qt::Key_Menu:
      return modifiers == Qt::NoModifier;
    case Qt::Key_Up:
      return modifiers == Qt::AltModifier;
    case Qt::Key_F10:
      return modifiers == Qt::ShiftModifier;
    default:
      return false;
  }
}

void DiskBrowser::HandleViewKey(const QKeyEvent& key) {
  if (key.matches(QKeySequence::SelectAll)) {
    ShownView().selectAll();
    return;
  }
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OpenSelected();
      break;
    case Qt::Key_F2:
      Rename();
      break;
    case Qt::Key_Backspace:
    case Qt::Key_Up:
      GoUp();
      break;
    case Qt::Key_F5:
      Refresh();
      break;
    case Qt::Key_Delete:
      // As "删除文件" chosen after a right click on the selection.
      contextRow_ = SelectedRow();
      if (contextRow_ != -1) window_.Menus().Choose(kDiskMenu, QStringLiteral("删除文件"));
      break;
    case Qt::Key_Menu:
    case Qt::Key_F10:
      ShowContextMenuAtCurrent();
      break;
    default:
      break;
  }
}

bool DiskBrowser::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((watched == &list_ && (type == QEvent::Move || type == QEvent::Resize)) ||
      (watched == &pathBar_ && type == QEvent::Resize)) {
    PlaceViews();
  }
  if ((watched == &iconButton_ || watched == &detailsButton_) &&
      (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
    // The style sheet's focus frame, through a property: the pseudo-state alone does not reach
    // these buttons, which stand over the bar without being its items.
    auto* button = static_cast<QToolButton*>(watched);
    button->setProperty("keyboardFocus", type == QEvent::FocusIn);
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
  }
  if (watched == &ShownView() && type == QEvent::Resize && !loadingIndicator_->isHidden()) {
    PlaceLoadingIndicator();
  }
  if ((watched == &list_ || watched == &details_) &&
      (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // While input is blocked the blocker, installed before this filter and so run after it,
    // eats the key.
    if (!blocker_->Blocking() && IsViewKey(*key)) {
      if (type == QEvent::ShortcutOverride) {
        // The view takes the key before any shortcut of the window does.
        key->accept();
      } else {
        HandleViewKey(*key);
      }
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qitong::ui
