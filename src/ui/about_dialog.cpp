#include "about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "codepage.h"
#include "control_ids.h"
#include "dialog_font.h"
#include "dialog_template.h"
#include "program_icon.h"

namespace talve {

AboutDialog::AboutDialog(const std::string& versionText, QWidget* parent) : QDialog(parent) {
  const DialogTemplate& dialogTemplate = AboutDialogTemplate();
  setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
  setFont(TemplateFont(dialogTemplate));
  setFixedSize(DialogUnitsToPixels(dialogTemplate.width),
               DialogUnitsToPixels(dialogTemplate.height));
  for (const ControlTemplate& entry : dialogTemplate.controls) {
    const QRect place(DialogUnitsToPixels(entry.x), DialogUnitsToPixels(entry.y),
                      DialogUnitsToPixels(entry.width), DialogUnitsToPixels(entry.height));
    QWidget* control = nullptr;
    if (entry.kind == ControlKind::Icon) {
      auto* icon = new QLabel(this);
      icon->setPixmap((entry.id == 134 ? ProgramIcon() : PageIcon()).pixmap(32, 32));
      // An icon control takes the icon's own size.
      icon->setGeometry(place.left(), place.top(), 32, 32);
      control = icon;
    } else if (entry.kind == ControlKind::DefaultPushButton) {
      auto* button = new QPushButton(QString::fromUtf8(entry.text), this);
      button->setDefault(true);
      connect(button, &QPushButton::clicked, this, &QDialog::accept);
      button->setGeometry(place);
      control = button;
    } else {
      QString text = entry.id == kIdVersionLabel
                         ? QString::fromStdString(CodePageToUtf8(versionText))
                         : QString::fromUtf8(entry.text);
      auto* label = new QLabel(text, this);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // static texts hang from their top
      label->setGeometry(place.left(), place.top(), place.width(),
                         StaticTextHeight(font(), place.height()));
      control = label;
    }
    if (entry.id > 0) control->setObjectName(QStringLiteral("control%1").arg(entry.id));
  }
}

QWidget* AboutDialog::Control(int id) const {
  return findChild<QWidget*>(QStringLiteral("control%1").arg(id));
}

}  // namespace talve
