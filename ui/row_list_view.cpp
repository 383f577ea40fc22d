// The shared set-up of the row list views.
#include "ui/row_list_view.h"

#include <QHeaderView>
#include <QTableView>

namespace qitong::ui {

// Gives a table view its selection rules, look and column widths. The view needs its model
// beforehand, because a width set for a column the header does not have yet is ignored.
void SetUpRowListView(QTableView& view, std::initializer_list<int> widths) {
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setShowGrid(false);
  view.setWordWrap(false);
  view.verticalHeader()->hide();
  view.verticalHeader()->setDefaultSectionSize(22);
  view.horizontalHeader()->setMinimumSectionSize(0);
  view.horizontalHeader()->setStretchLastSection(false);
  view.horizontalHeader()->setHighlightSections(false);
  int column = 0;
  // Widths {200, 50} size columns 0 and 1; later columns keep their width.
  for (int width : widths) view.setColumnWidth(column++, width);
}

}  // namespace qitong::ui
