// The rows of the dialog's list views as a list box has them: at most one
// selected row, selected and scrolled to by index.
#pragma once

class QAbstractItemView;

namespace talve {

// The selected row; -1 when none is selected (a row that only has the focus
// frame is not selected).
int SelectedRow(const QAbstractItemView& view);
// Selects `row` alone and scrolls it into view; a row outside the list
// leaves no row selected. Held modifier keys make no difference.
void SelectRow(QAbstractItemView& view, int row);
// Makes `row` the top visible row, as far as the list can scroll.
void ScrollRowToTop(QAbstractItemView& view, int row);
// The top visible row; -1 for an empty list.
int TopRow(const QAbstractItemView& view);

}  // namespace talve
