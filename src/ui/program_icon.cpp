#include "program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace talve {
namespace {

// A page with a folded corner and text lines, on a 48-unit grid.
void DrawPage(QPainter& painter) {
  QPainterPath page;
  page.moveTo(8, 4);
  page.lineTo(30, 4);
  page.lineTo(40, 14);
  page.lineTo(40, 44);
  page.lineTo(8, 44);
  page.closeSubpath();
  painter.setPen(QPen(QColor(0x30, 0x40, 0x60), 2));
  painter.setBrush(QColor(0xFA, 0xFA, 0xF4));
  painter.drawPath(page);
  painter.setBrush(QColor(0xD8, 0xDC, 0xE4));
  painter.drawPolygon(QPolygonF({QPointF(30, 4), QPointF(30, 14), QPointF(40, 14)}));
  painter.setPen(QPen(QColor(0x70, 0x80, 0x98), 2));
  for (int y = 20; y <= 38; y += 6) painter.drawLine(13, y, 34, y);
}

void DrawMagnifier(QPainter& painter) {
  painter.setPen(QPen(QColor(0x8A, 0x4B, 0x10), 6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(33, 33), QPointF(44, 44));
  painter.setPen(QPen(QColor(0x1A, 0x5F, 0xB4), 4));
  painter.setBrush(QColor(0xBF, 0xDB, 0xFF, 0xC0));
  painter.drawEllipse(QPointF(24, 24), 11, 11);
}

QIcon DrawIcon(bool withMagnifier) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 48.0, size / 48.0);
    DrawPage(painter);
    if (withMagnifier) DrawMagnifier(painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon ProgramIcon() {
  static const QIcon icon = DrawIcon(true);
  return icon;
}

QIcon PageIcon() {
  static const QIcon icon = DrawIcon(false);
  return icon;
}

}  // namespace talve
