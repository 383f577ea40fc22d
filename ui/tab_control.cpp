// TabControl: the strip and the pages, all at the control's full size.
#include "ui/tab_control.h"

#include <QTabBar>

namespace qitong::ui {

TabControl::TabControl(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
  bar_->setObjectName(QStringLiteral("tabStrip"));
  bar_->setDrawBase(true);
  bar_->setExpanding(false);
  bar_->setElideMode(Qt::ElideNone);
  bar_->setUsesScrollButtons(true);
  // A strip of exactly kStripHeight pixels, whatever the style's own tab height.
  bar_->setStyleSheet(
      QStringLiteral("QTabBar::tab { height: %1px; padding: 0px 10px; margin-right: 1px;"
                     " border: 1px solid palette(mid); border-bottom: none;"
                     " border-top-left-radius: 3px; border-top-right-radius: 3px;"
                     " background: palette(button); color: palette(button-text); }"
                     // The page's own colours for the tab in front, so that it joins its page.
                     "QTabBar::tab:selected { background: palette(base); color: palette(text); }"
                     "QTabBar::tab:!selected:hover { background: palette(alternate-base); }")
          .arg(kStripHeight - 1));
  connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
    ShowCurrentPage();
    emit CurrentChanged(index);
  });
}

QWidget* TabControl::AddPage(const QString& caption) {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("page%1").arg(pages_.size()));
  page->setGeometry(0, 0, width(), height());
  // The page must be stored before addTab: the first tab becomes current at once, so
  // currentChanged fires inside that call and ShowCurrentPage already needs the page.
  pages_.push_back(page);
  bar_->addTab(caption);
  // A newly created child lies above its older siblings, so the strip has to be lifted again after
  // each new page.
  bar_->raise();
  ShowCurrentPage();
  return page;
}

QWidget* TabControl::Page(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return pages_[static_cast<std::size_t>(index)];
}

void TabControl::SetTabText(int index, const QString& caption) { bar_->setTabText(index, caption); }

QString TabControl::TabText(int index) const { return bar_->tabText(index); }

int TabControl::CurrentIndex() const { return bar_->currentIndex(); }

void TabControl::SetCurrentIndex(int index) { bar_->setCurrentIndex(index); }

void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  bar_->setGeometry(0, 0, width(), kStripHeight);
  for (QWidget* page : pages_) page->setGeometry(0, 0, width(), height());
}

void TabControl::ShowCurrentPage() {
  // Without tabs the index is -1, which matches no page.
  const int current = bar_->currentIndex();
  for (int i = 0; i < Count(); ++i) pages_[static_cast<std::size_t>(i)]->setVisible(i == current);
  bar_->raise();
}

}  // namespace qitong::ui
