#include "list_rows.h"

#include <QAbstractItemView>

namespace talve {
namespace {

QModelIndex RowIndex(const QAbstractItemView& view, int row) {
  return view.model() && row >= 0 ? view.model()->index(row, 0) : QModelIndex();
}

}  // namespace

int SelectedRow(const QAbstractItemView& view) {
  const QItemSelectionModel* selection = view.selectionModel();
  if (!selection) return -1;
  const QModelIndexList rows = selection->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void SelectRow(QAbstractItemView& view, int row) {
  QItemSelectionModel* selection = view.selectionModel();
  if (!selection) return;
  const QModelIndex target = RowIndex(view, row);
  if (!target.isValid()) {
    selection->clearSelection();
    return;
  }
  selection->setCurrentIndex(target,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view.scrollTo(target);
}

void ScrollRowToTop(QAbstractItemView& view, int row) {
  const QModelIndex target = RowIndex(view, row);
  if (target.isValid()) view.scrollTo(target, QAbstractItemView::PositionAtTop);
}

int TopRow(const QAbstractItemView& view) {
  const QModelIndex top = view.indexAt(QPoint(1, 1));
  return top.isValid() ? top.row() : -1;
}

}  // namespace talve
