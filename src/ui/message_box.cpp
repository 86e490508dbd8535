#include "ui/message_box.h"

#include <QMessageBox>
#include <QString>

#include "core/string_table.h"
#include "platform/codepage.h"

namespace talve {
namespace {

MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

QString ToQt(const std::string& bytes) { return QString::fromStdString(CodePageToUtf8(bytes)); }

QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Stop: return QMessageBox::Critical;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }

MessageAnswer ShowMessageBox(QWidget* parent, const MessageRequest& request) {
  if (Handler()) return Handler()(parent, request);
  return RunQtMessageBox(parent, request);
}

MessageAnswer RunQtMessageBox(QWidget* parent, const MessageRequest& request) {
  QMessageBox box(parent);
  box.setIcon(QtIcon(request.icon));
  box.setWindowTitle(request.caption.empty() ? QString::fromUtf8(kAppTitle)
                                             : ToQt(request.caption));
  box.setText(ToQt(request.text));
  switch (request.buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      break;
  }
  box.setWindowModality(Qt::ApplicationModal);
  if (request.systemModal) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  switch (box.exec()) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default: break;
  }
  // Esc on a Yes/No box means No; on an OK/Cancel box, Cancel.
  if (request.buttons == MessageButtons::YesNo && box.clickedButton() == nullptr) {
    return MessageAnswer::No;
  }
  return MessageAnswer::Ok;
}

}  // namespace talve
