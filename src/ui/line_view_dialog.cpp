#include "line_view_dialog.h"

#include <QAbstractItemView>
#include <QLineEdit>

#include "control_ids.h"
#include "dialog_font.h"
#include "dialog_template.h"
#include "list_rows.h"

namespace talve {

LineViewDialog::LineViewDialog(QWidget* owner) : QDialog(owner) {
  const DialogTemplate& dialogTemplate = LineViewDialogTemplate();
  setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(TemplateFont(dialogTemplate));
  setFixedSize(DialogUnitsToPixels(dialogTemplate.width),
               DialogUnitsToPixels(dialogTemplate.height));
  const ControlTemplate& entry = dialogTemplate.controls.front();
  lineEdit = new QLineEdit(this);
  lineEdit->setObjectName(QStringLiteral("control%1").arg(entry.id));
  lineEdit->setFrame((entry.flags & kFlagBorder) != 0);
  lineEdit->setGeometry(DialogUnitsToPixels(entry.x), DialogUnitsToPixels(entry.y),
                        DialogUnitsToPixels(entry.width), DialogUnitsToPixels(entry.height));
  // A dialog without buttons: Enter is the OK command, Esc the Cancel one.
  connect(lineEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
}

void LineViewDialog::OnInitDialog() {
  if (!sourceList || !sourceList->model()) return;
  const int row = SelectedRow(*sourceList);
  if (row < 0) return;
  lineEdit->setText(sourceList->model()->index(row, 0).data(Qt::DisplayRole).toString());
  lineEdit->setCursorPosition(0);  // the line's start in view; End reaches the rest
}

int LineViewDialog::DoModal() {
  OnInitDialog();
  return exec();
}

}  // namespace talve
