#include "results_view.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

#include "results_accessible.h"

namespace talve {
namespace {

// A row's offset from the top row in pixels, kept within what a QRect holds
// however far apart the rows are.
int PixelsBetween(int fromRow, int toRow, int rowHeight) {
  constexpr qint64 kFar = std::numeric_limits<int>::max() / 4;
  const qint64 pixels = (static_cast<qint64>(toRow) - fromRow) * rowHeight;
  return static_cast<int>(std::clamp(pixels, -kFar, kFar));
}

}  // namespace

ResultsView::ResultsView(QWidget* parent) : QAbstractItemView(parent) {
  static const bool readable = (QAccessible::installFactory(&ResultsAccessibleFactory), true);
  (void)readable;
  setVerticalScrollMode(ScrollPerItem);
  setHorizontalScrollMode(ScrollPerPixel);
}

void ResultsView::setModel(QAbstractItemModel* newModel) {
  if (model()) {
    disconnect(model(), &QAbstractItemModel::rowsRemoved, this, &ResultsView::RowsChanged);
  }
  QAbstractItemView::setModel(newModel);
  rowSize_ = QSize();
  if (newModel) {
    connect(newModel, &QAbstractItemModel::rowsRemoved, this, &ResultsView::RowsChanged);
  }
  RowsChanged();
}

void ResultsView::reset() {
  QAbstractItemView::reset();
  rowSize_ = QSize();  // the next first row may have another extent
  RowsChanged();
}

void ResultsView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  updateGeometries();
  // Lines added below the visible ones change the scroll bar alone.
  if (start <= TopRow() + VisibleRows()) viewport()->update();
}

// The plain item view tells readers nothing of its rows; a list view tells
// them of the focused row and of the selection, and so does this one.
void ResultsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);
  if (current.isValid() && hasFocus()) Announce(QAccessible::Focus, current.row());
}

void ResultsView::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  for (const QItemSelectionRange& range : deselected) {
    Announce(QAccessible::SelectionRemove, range.top());
  }
  for (const QItemSelectionRange& range : selected)
    Announce(QAccessible::SelectionAdd, range.top());
}

// Coming back to the list, the reader says the row it is on.
void ResultsView::focusInEvent(QFocusEvent* event) {
  QAbstractItemView::focusInEvent(event);
  if (currentIndex().isValid()) Announce(QAccessible::Focus, currentIndex().row());
}

void ResultsView::Announce(QAccessible::Event what, int row) {
  if (!QAccessible::isActive()) return;  // no reader: no interface made for it
  QAccessibleEvent event(this, what);
  event.setChild(row);
  QAccessible::updateAccessibility(&event);
}

void ResultsView::RowsChanged() {
  updateGeometries();
  viewport()->update();
}

QSize ResultsView::RowSize() const {
  if (!rowSize_.isValid() && RowCount() > 0) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex first = model()->index(0, 0, rootIndex());
    rowSize_ = itemDelegateForIndex(first)->sizeHint(option, first);
  }
  return rowSize_.isValid() ? rowSize_ : QSize(0, 0);
}

int ResultsView::RowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int ResultsView::TopRow() const { return verticalScrollBar()->value(); }

int ResultsView::VisibleRows() const {
  const int height = RowHeight();
  return height > 0 ? std::max(1, viewport()->height() / height) : 1;
}

QRect ResultsView::RowRect(int row) const {
  const int width = std::max(RowSize().width(), viewport()->width());
  return QRect(-horizontalOffset(), PixelsBetween(TopRow(), row, RowHeight()), width, RowHeight());
}

QRect ResultsView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex()) return {};
  return RowRect(index.row());
}

QModelIndex ResultsView::indexAt(const QPoint& point) const {
  const int height = RowHeight();
  if (height <= 0 || point.y() < 0 || point.x() < 0) return {};
  if (point.x() + horizontalOffset() >= std::max(RowSize().width(), viewport()->width())) return {};
  const qint64 row = static_cast<qint64>(TopRow()) + point.y() / height;
  if (row >= RowCount()) return {};
  return model()->index(static_cast<int>(row), 0, rootIndex());
}

void ResultsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int row = index.row();
  const int top = TopRow();
  const int visible = VisibleRows();
  int target = top;
  switch (hint) {
    case PositionAtTop:
      target = row;
      break;
    case PositionAtBottom:
      target = row - visible + 1;
      break;
    case PositionAtCenter:
      target = row - visible / 2;
      break;
    case EnsureVisible:
      if (row < top) target = row;
      if (row >= top + visible) target = row - visible + 1;
      break;
  }
  verticalScrollBar()->setValue(target);  // the bar keeps it within the rows
}

QModelIndex ResultsView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0) return {};
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return model()->index(0, 0, rootIndex());
  int row = current.row();
  switch (action) {
    case MoveUp:
    case MovePrevious:
      --row;
      break;
    case MoveDown:
    case MoveNext:
      ++row;
      break;
    case MovePageUp:
      row -= VisibleRows();
      break;
    case MovePageDown:
      row += VisibleRows();
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = count - 1;
      break;
    case MoveLeft:
    case MoveRight:
      break;  // one column: nothing beside the current row
  }
  return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

int ResultsView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int ResultsView::verticalOffset() const { return PixelsBetween(0, TopRow(), RowHeight()); }

void ResultsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const QRect area = rect.normalized();
  const int height = RowHeight();
  QItemSelection rows;
  if (height > 0 && area.bottom() >= 0 && area.right() >= 0) {
    const int first = TopRow() + std::max(0, area.top()) / height;
    const int last = std::min(RowCount() - 1, TopRow() + area.bottom() / height);
    if (first <= last) {
      rows.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    }
  }
  selectionModel()->select(rows, command);
}

QRegion ResultsView::visualRegionForSelection(const QItemSelection& selection) const {
  const int top = TopRow();
  const int bottom = top + VisibleRows();  // a part-visible last row included
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    if (range.parent() != rootIndex()) continue;
    const int first = std::max(range.top(), top);
    const int last = std::min(range.bottom(), bottom);
    if (first <= last) region += RowRect(first).united(RowRect(last));
  }
  return region;
}

void ResultsView::updateGeometries() {
  const int height = RowHeight();
  const int wholeRows = height > 0 ? viewport()->height() / height : 0;
  verticalScrollBar()->setRange(0, std::max(0, RowCount() - wholeRows));
  verticalScrollBar()->setPageStep(VisibleRows());
  verticalScrollBar()->setSingleStep(1);
  const int width = RowSize().width();
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(std::max(1, height));
  QAbstractItemView::updateGeometries();
}

void ResultsView::scrollContentsBy(int dx, int dy) {
  // dy counts rows: the vertical bar scrolls by rows.
  const qint64 pixels = static_cast<qint64>(dy) * RowHeight();
  if (std::abs(pixels) >= viewport()->height() || std::abs(dx) >= viewport()->width()) {
    viewport()->update();
  } else {
    viewport()->scroll(dx, static_cast<int>(pixels));
  }
}

void ResultsView::paintEvent(QPaintEvent* event) {
  const int height = RowHeight();
  if (height <= 0) return;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State state = option.state;
  const QRect area = event->rect();
  const int first = TopRow() + std::max(0, area.top()) / height;
  const int last = std::min(RowCount() - 1, TopRow() + std::max(0, area.bottom()) / height);
  const QModelIndex current = currentIndex();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  QPainter painter(viewport());
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    option.rect = RowRect(row);
    option.state = state;
    if (selectionModel() && selectionModel()->isSelected(index)) {
      option.state |= QStyle::State_Selected;
    }
    if (focus && index == current) option.state |= QStyle::State_HasFocus;
    option.palette.setCurrentColorGroup(isEnabled() ? QPalette::Normal : QPalette::Disabled);
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

void ResultsView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    rowSize_ = QSize();
    updateGeometries();
  }
  QAbstractItemView::changeEvent(event);
}

}  // namespace talve
