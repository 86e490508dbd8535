// Every message box of the program goes through here, so that tests can
// answer them; the real boxes are what users see.
#pragma once

#include <functional>
#include <string>

#include "dialog_port.h"

class QWidget;

namespace talve {

struct MessageRequest {
  std::string text;     // code-page bytes
  std::string caption;  // code-page bytes; empty means the program's title
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  bool systemModal = false;
  std::string details = {};  // code-page bytes; the box's details part when not empty
};

using MessageHandler = std::function<MessageAnswer(QWidget* parent, const MessageRequest&)>;

// Replaces the handler; an empty handler restores the real boxes.
void SetMessageHandler(MessageHandler handler);

// Shows the box on the user-interface thread and returns the answer.
MessageAnswer ShowMessageBox(QWidget* parent, const MessageRequest& request);

// The real box: QMessageBox with the icon and buttons asked for, Yes/No with
// No as default, a system-modal box application-modal and kept on top.
MessageAnswer RunQtMessageBox(QWidget* parent, const MessageRequest& request);

}  // namespace talve
