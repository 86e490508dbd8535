// The line viewer (template 143): the selected line of a list, whole, in one
// edit box that the user can scroll, select and copy from. Closes with Esc,
// Enter or the close box; what is typed into it is not used.
#pragma once

#include <QDialog>

class QAbstractItemView;
class QLineEdit;

namespace talve {

class LineViewDialog : public QDialog {
  Q_OBJECT

 public:
  // `owner` is the main dialog, which the viewer stays over.
  explicit LineViewDialog(QWidget* owner);

  // Fills the edit box with the selected line of `sourceList`; it stays
  // empty when no line is selected.
  void OnInitDialog();
  // OnInitDialog, then the modal run.
  int DoModal();

  QAbstractItemView* sourceList = nullptr;  // set by the caller before DoModal
  QLineEdit* lineEdit = nullptr;            // control 1046
};

}  // namespace talve
