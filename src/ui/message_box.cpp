#include "message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

#include <utility>

#include "codepage.h"
#include "string_table.h"

namespace talve {
namespace {

MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

QString ToQt(const std::string& bytes) { return QString::fromStdString(CodePageToUtf8(bytes)); }

QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Stop:
      return QMessageBox::Critical;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// As on a Japanese desktop, also when Qt's own translation is missing.
void LabelButtonsInJapanese(QMessageBox& box) {
  const std::pair<QMessageBox::StandardButton, const char*> labels[] = {
      {QMessageBox::Ok, "OK"},
      {QMessageBox::Cancel, "キャンセル"},
      {QMessageBox::Yes, "はい(&Y)"},
      {QMessageBox::No, "いいえ(&N)"},
  };
  for (const auto& [which, label] : labels) {
    if (QAbstractButton* button = box.button(which)) button->setText(QString::fromUtf8(label));
  }
}

// Room beside the caption for the title bar's window icon and its three
// buttons, with their margins.
constexpr int kTitleBarRoom = 4 * 32 + 2 * 16;

// The window system draws the caption in its own title font, bold on most
// desktops, beside its buttons; Qt's allowance for it (its title font plus 50
// pixels) cuts a short box's caption. A spacer row as wide as the caption
// needs keeps the box at least that wide; it goes in last, as Qt rebuilds the
// box's layout while the box is set up.
void KeepCaptionWhole(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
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
  if (!request.details.empty()) box.setDetailedText(ToQt(request.details));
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
  LabelButtonsInJapanese(box);
  box.setWindowModality(Qt::ApplicationModal);
  if (request.systemModal) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  KeepCaptionWhole(box);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    case QMessageBox::Cancel:
      return MessageAnswer::Cancel;
    default:
      break;
  }
  // Esc on a Yes/No box means No; on an OK/Cancel box, Cancel.
  if (request.buttons == MessageButtons::YesNo && box.clickedButton() == nullptr) {
    return MessageAnswer::No;
  }
  return MessageAnswer::Ok;
}

}  // namespace talve
