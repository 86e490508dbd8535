/*
 * Presents the results list to screen readers through Qt's accessibility interfaces, as a list
 * that is also a table of one column. Row objects are made on demand by child(), registered with
 * Qt and remembered in `rows_` as row number to id, so a long list costs nothing for rows nobody
 * asks about. Cells, focus and selection queries that return an object go through child() and so
 * share one object per row. When the model changes, modelChange() must renumber or drop the
 * remembered rows before they are used again.
 */
#include "results_accessible.h"

#include <QItemSelectionModel>
#include <QPointer>

#include "results_view.h"

namespace talve {
namespace {

// One row of the results list, as a list item. It keeps the row's number
// only; its text is asked of the model when a reader asks for its name.
class ResultsRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  ResultsRowAccessible(ResultsView* view, int row) : view_(view), row_(row) {}

  // The number must match the key under which the list remembers this row; modelChange() updates
  // both.
  void SetRow(int row) { row_ = row; }

  // A reader can hold this object longer than its row or view lasts: `view_` turns null when the
  // view is destroyed, and the row is checked against the model at each call. text(), state(),
  // rect() and isSelected() test this before they touch the model.
  bool isValid() const override {
    return view_ && view_->model() && row_ >= 0 && row_ < view_->model()->rowCount();
  }
  QObject* object() const override { return nullptr; }
  // A row has no QObject of its own, so its window is found through the list.
  QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name:
        return Index().data(Qt::DisplayRole).toString();
      case QAccessible::Description:
        // The position is counted from one: row 0 of 25 reads "1 / 25".
        return QStringLiteral("%1 / %2").arg(row_ + 1).arg(view_->model()->rowCount());
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = isSelected();
    state.focused = view_->hasFocus() && view_->currentIndex().row() == row_;
    state.disabled = !view_->isEnabled();
    state.offscreen = !view_->viewport()->rect().intersects(view_->visualRect(Index()));
    return state;
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect shown = view_->visualRect(Index());
    // visualRect() is relative to the viewport, while accessibility asks for screen coordinates.
    return QRect(view_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface) {
      // The cast has to come before the conversion to void*: the cell interface is the second
      // base, so its address differs from `this`, and the caller casts the void* straight back to
      // that type.
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  bool isSelected() const override {
    return isValid() && view_->selectionModel() &&
           view_->selectionModel()->isRowSelected(row_, view_->rootIndex());
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return 0; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QModelIndex Index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

  QPointer<ResultsView> view_;
  int row_;
};

ResultsRowAccessible* RowOf(QAccessible::Id id) {
  // The downcast holds because ids in `rows_` come from child(), which registers nothing but this
  // type.
  return static_cast<ResultsRowAccessible*>(QAccessible::accessibleInterface(id));
}

}  // namespace

QAccessibleInterface* ResultsAccessibleFactory(const QString& className, QObject* object) {
  auto* view = qobject_cast<ResultsView*>(object);
  // Qt asks with the object's class name and then those of its base classes. Answering to the
  // exact name alone leaves a subclass's own name free for another factory; null lets Qt go on
  // looking.
  if (!view || className != QLatin1String(ResultsView::staticMetaObject.className())) {
    return nullptr;
  }
  return new ResultsListAccessible(view);
}

ResultsListAccessible::ResultsListAccessible(ResultsView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

// Registered rows belong to Qt's cache, not to this object, and would stay there if they were not
// deleted here.
ResultsListAccessible::~ResultsListAccessible() { Forget(rows_.begin(), rows_.end()); }

ResultsView* ResultsListAccessible::View() const { return static_cast<ResultsView*>(widget()); }

void* ResultsListAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

int ResultsListAccessible::childCount() const {
  return View()->model() ? View()->model()->rowCount(View()->rootIndex()) : 0;
}

QAccessibleInterface* ResultsListAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  if (auto found = rows_.find(index); found != rows_.end()) {
    return QAccessible::accessibleInterface(found->second);
  }
  auto* row = new ResultsRowAccessible(View(), index);
  // Registering hands the row to Qt, which keeps it until Forget() deletes it by its id. Later
  // calls for the same row then return the same object.
  rows_[index] = QAccessible::registerAccessibleInterface(row);
  return row;
}

int ResultsListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child) return -1;
  for (const auto& [row, id] : rows_) {
    // Only rows already handed out can match; an unknown interface gives -1.
    if (QAccessible::accessibleInterface(id) == child) return row;
  }
  return -1;
}

QAccessibleInterface* ResultsListAccessible::childAt(int x, int y) const {
  const QPoint point = View()->viewport()->mapFromGlobal(QPoint(x, y));
  const QModelIndex index = View()->indexAt(point);
  return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ResultsListAccessible::focusChild() const {
  const QModelIndex current = View()->currentIndex();
  return View()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

QAccessibleInterface* ResultsListAccessible::cellAt(int row, int column) const {
  return column == 0 ? child(row) : nullptr;
}

int ResultsListAccessible::selectedRowCount() const {
  return static_cast<int>(selectedRows().size());
}

QList<int> ResultsListAccessible::selectedRows() const {
  QList<int> rows;
  if (!View()->selectionModel()) return rows;
  for (const QItemSelectionRange& range : View()->selectionModel()->selection()) {
    // Each range is spread out into its rows, both ends included: 2 to 4 gives 2, 3, 4. Rows come
    // in the order of the ranges, which need not be ascending.
    if (range.parent() != View()->rootIndex()) continue;
    for (int row = range.top(); row <= range.bottom(); ++row) rows.append(row);
  }
  return rows;
}

QList<QAccessibleInterface*> ResultsListAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (int row : selectedRows()) {
    if (QAccessibleInterface* cell = child(row)) cells.append(cell);
  }
  return cells;
}

bool ResultsListAccessible::isRowSelected(int row) const {
  return View()->selectionModel() &&
         View()->selectionModel()->isRowSelected(row, View()->rootIndex());
}

// A row a reader selects is selected as a click selects it: the current row,
// brought into sight.
bool ResultsListAccessible::selectRow(int row) {
  // The range check also ensures there is a model, since childCount() is 0 without one.
  if (row < 0 || row >= childCount() || !View()->selectionModel()) return false;
  const QModelIndex index = View()->model()->index(row, 0, View()->rootIndex());
  View()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  View()->scrollTo(index);
  return true;
}

bool ResultsListAccessible::unselectRow(int row) {
  if (!isRowSelected(row)) return false;
  // isRowSelected() has already shown that a selection model exists. Deselecting leaves the
  // current row where it is.
  View()->selectionModel()->select(View()->model()->index(row, 0, View()->rootIndex()),
                                   QItemSelectionModel::Deselect);
  return true;
}

void ResultsListAccessible::Forget(std::map<int, QAccessible::Id>::iterator first,
                                   std::map<int, QAccessible::Id>::iterator last) {
  for (auto it = first; it != last; ++it) QAccessible::deleteAccessibleInterface(it->second);
  rows_.erase(first, last);
}

void ResultsListAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
  const int first = event->firstRow();
  const int count = event->lastRow() - first + 1;
  // Shifted rows wait here until the old keys are gone. Written straight into `rows_`, a new key
  // could overwrite a row not yet moved, or be met again by the loop and shifted twice.
  std::map<int, QAccessible::Id> moved;
  switch (event->modelChangeType()) {
    case QAccessibleTableModelChangeEvent::ModelReset:
      Forget(rows_.begin(), rows_.end());
      return;
    case QAccessibleTableModelChangeEvent::RowsInserted:
      for (auto it = rows_.lower_bound(first); it != rows_.end();) {
        // With rows 3 and 4 inserted, `count` is 2 and the object for row 3 moves to 5.
        moved[it->first + count] = it->second;
        it = rows_.erase(it);
      }
      break;
    case QAccessibleTableModelChangeEvent::RowsRemoved:
      // The removed rows must go first, so that the loop meets only those below them: with 3 and 4
      // removed, row 5 becomes 3.
      Forget(rows_.lower_bound(first), rows_.lower_bound(first + count));
      for (auto it = rows_.lower_bound(first); it != rows_.end();) {
        moved[it->first - count] = it->second;
        it = rows_.erase(it);
      }
      break;
    default:
      return;  // one column, and a row's text is asked for anew each time
  }
  // The ids stay the same, so a reader that holds a row keeps the same line under its new number.
  for (const auto& [row, id] : moved) {
    RowOf(id)->SetRow(row);
    rows_[row] = id;
  }
}

}  // namespace talve
