// The set-up the windows' row lists (超级列表框) share: the download, completed and upload lists.
#pragma once

#include <initializer_list>

class QTableView;

namespace qitong::ui {

// Whole rows selected one at a time, nothing edited in place, no grid and no wrapping, no row
// header and rows 22 pixels high, a header that does not light up with the selection, and the
// columns from the left as wide as `widths` (a column may be made as narrow as 0; the last one
// is not stretched). GUI thread.
void SetUpRowListView(QTableView& view, std::initializer_list<int> widths);

}  // namespace qitong::ui
