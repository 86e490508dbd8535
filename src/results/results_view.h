// The results list's view: one column of rows of one height, scrolled by
// rows vertically and by pixels horizontally. Its geometry is arithmetic on
// the row number, so that inserting, removing or painting costs the same at
// ten lines as at millions: nothing is laid out or kept per row, and only the
// rows in sight are asked for their text. Screen readers see it as a list
// (results_accessible.h), told of each move of the current row.
#pragma once

#include <QAbstractItemView>
#include <QAccessible>

namespace talve {

class ResultsView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit ResultsView(QWidget* parent = nullptr);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void setModel(QAbstractItemModel* model) override;
  void reset() override;
  // The height every row has, 0 until the list holds a row.
  int RowHeight() const { return RowSize().height(); }
  // Whole rows that fit, at least 1: the scroll bar's page step.
  int VisibleRows() const;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  // The size every row has: the delegate's size of the first row, asked once.
  QSize RowSize() const;
  int RowCount() const;
  int TopRow() const;
  QRect RowRect(int row) const;
  void RowsChanged();
  // Tells readers of `what` happening to `row`.
  void Announce(QAccessible::Event what, int row);

  mutable QSize rowSize_;  // invalid until asked with rows in the model
};

}  // namespace talve
