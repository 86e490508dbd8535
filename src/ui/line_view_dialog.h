// The line viewer (template 143): the selected line of a list, whole, in one
// edit box that the user can scroll, select and copy from. Closes with Esc,
// Enter or the close box; what is typed into it is not used. When asked for
// context lines, a read-only text under the box shows the lines around the
// hit as its file holds them now, the hit's line and its match marked.
#pragma once

#include <QDialog>

#include <cstdint>

#include "hit.h"

class QAbstractItemView;
class QLineEdit;
class QTextEdit;

namespace talve {

struct FoundFile;

class LineViewDialog : public QDialog {
  Q_OBJECT

 public:
  // `owner` is the main dialog, which the viewer stays over.
  explicit LineViewDialog(QWidget* owner);

  // Fills the edit box with the selected line of `sourceList`; it stays
  // empty when no line is selected. With contextLines above 0 and a text
  // hit in hitFile, adds the context text below it.
  void OnInitDialog();
  // OnInitDialog, then the modal run.
  int DoModal();

  QAbstractItemView* sourceList = nullptr;  // set by the caller before DoModal
  QLineEdit* lineEdit = nullptr;            // control 1046
  // Set by the caller for the context lines: the selected hit, its file and
  // how many lines to show on either side (0: none, the viewer as ever).
  const FoundFile* hitFile = nullptr;
  Hit hit;
  std::uint32_t contextLines = 0;
  QTextEdit* contextView = nullptr;  // made by OnInitDialog when shown

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowContext();
};

}  // namespace talve
