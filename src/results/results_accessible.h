// What a screen reader sees of the results list: a list (one column of a
// table) whose rows are its items, each with its line's text as its name,
// its place in the list ("3 / 5000") as its description, and whether it is
// selected. A row's interface is made when a reader first asks for that row,
// and only the rows a reader asks for are asked of the model, so that a list
// of millions of lines costs a reader what it reads.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

#include <map>

namespace talve {

class ResultsView;

// Makes ResultsView's interface; for QAccessible::installFactory.
QAccessibleInterface* ResultsAccessibleFactory(const QString& className, QObject* object);

class ResultsListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ResultsListAccessible(ResultsView* view);
  ~ResultsListAccessible() override;

  void* interface_cast(QAccessible::InterfaceType type) override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  QAccessibleInterface* cellAt(int row, int column) const override;
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int) const override { return {}; }
  int columnCount() const override { return 1; }
  int rowCount() const override { return childCount(); }
  int selectedCellCount() const override { return selectedRowCount(); }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override;
  bool unselectColumn(int) override { return false; }
  // Keeps the rows made so far on the lines they were made for.
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

 private:
  ResultsView* View() const;
  void Forget(std::map<int, QAccessible::Id>::iterator first,
              std::map<int, QAccessible::Id>::iterator last);

  // The rows a reader has asked for, by row: their interfaces' ids.
  mutable std::map<int, QAccessible::Id> rows_;
};

}  // namespace talve
