#include "status_bar.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

#include "codepage.h"

namespace talve {
namespace {

bool IsPart(int part) { return part == 0 || part == 1; }

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
  for (Part& part : parts_) {
    part.label = new QLabel(this);
    part.label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    part.label->setIndent(2);
    part.label->setTextFormat(Qt::PlainText);
  }
}

void StatusBar::SetParts(int rightEdge0, int rightEdge1) {
  edges_ = {rightEdge0, rightEdge1};
  PlaceParts();
}

void StatusBar::SetPartText(int part, const QString& text) {
  if (!IsPart(part)) return;
  const QByteArray utf8 = text.toUtf8();
  SetPartBytes(part, Utf8ToCodePage(std::string_view(utf8.constData(), utf8.size())));
}

void StatusBar::SetPartBytes(int part, const std::string& bytes) {
  if (!IsPart(part)) return;
  Part& target = parts_[static_cast<std::size_t>(part)];
  target.bytes = bytes;
  target.text = QString::fromStdString(CodePageToUtf8(bytes));
  // A longer count may move the edge between the parts.
  PlaceParts();
}

QString StatusBar::PartText(int part) const {
  return IsPart(part) ? parts_[static_cast<std::size_t>(part)].text : QString();
}

const std::string& StatusBar::PartBytes(int part) const {
  static const std::string kNone;
  return IsPart(part) ? parts_[static_cast<std::size_t>(part)].bytes : kNone;
}

QString StatusBar::ShownText(int part) const {
  return IsPart(part) ? parts_[static_cast<std::size_t>(part)].label->text() : QString();
}

QRect StatusBar::PartRect(int part) const {
  return IsPart(part) ? parts_[static_cast<std::size_t>(part)].label->geometry() : QRect();
}

void StatusBar::Dock() {
  if (QWidget* owner = parentWidget()) {
    setGeometry(0, owner->height() - kHeight, owner->width(), kHeight);
  }
}

void StatusBar::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlaceParts();
}

void StatusBar::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange) PlaceParts();
}

int StatusBar::NeededWidth(const Part& part) const {
  const QLabel* label = part.label;
  const QMargins margins = label->contentsMargins();
  return label->fontMetrics().horizontalAdvance(part.text) + label->indent() +
         2 * label->frameWidth() + margins.left() + margins.right();
}

void StatusBar::PlaceParts() {
  // Part 1 holds short counts, which are worth more whole than the rest of a
  // path in part 0, whose ends stay in view anyway.
  std::array<int, 2> edges = edges_;
  const int need1 = NeededWidth(parts_[1]);
  if (edges[1] - edges[0] < need1) edges[0] = std::max(0, edges[1] - need1);
  int left = 0;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const int right = std::max(left, edges[i]);
    parts_[i].label->setGeometry(left, 0, right - left, height());
    left = right;
    ShowPart(parts_[i]);
  }
}

void StatusBar::ShowPart(Part& part) {
  QLabel* label = part.label;
  const int room = std::max(0, label->contentsRect().width() - label->indent());
  const QString shown = label->fontMetrics().elidedText(part.text, Qt::ElideMiddle, room);
  label->setText(shown);
  label->setToolTip(shown == part.text ? QString() : part.text);
}

}  // namespace talve
