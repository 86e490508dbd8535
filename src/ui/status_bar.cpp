#include "ui/status_bar.h"

#include <QLabel>

#include <algorithm>

namespace talve {

StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
  for (QLabel*& part : parts_) {
    part = new QLabel(this);
    part->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    part->setIndent(2);
    part->setTextFormat(Qt::PlainText);
  }
}

void StatusBar::SetParts(int rightEdge0, int rightEdge1) {
  edges_ = {rightEdge0, rightEdge1};
  PlaceParts();
}

void StatusBar::SetPartText(int part, const QString& text) {
  if (part == 0 || part == 1) parts_[static_cast<std::size_t>(part)]->setText(text);
}

QString StatusBar::PartText(int part) const {
  return part == 0 || part == 1 ? parts_[static_cast<std::size_t>(part)]->text() : QString();
}

QRect StatusBar::PartRect(int part) const {
  return part == 0 || part == 1 ? parts_[static_cast<std::size_t>(part)]->geometry() : QRect();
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

void StatusBar::PlaceParts() {
  int left = 0;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const int right = std::max(left, edges_[i]);
    parts_[i]->setGeometry(left, 0, right - left, height());
    left = right;
  }
}

}  // namespace talve
