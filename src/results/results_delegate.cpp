#include "results_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "item_roles.h"

namespace talve {
namespace {

// Amber first, as a marker pen on paper; cyan where the selection is amber.
const MarkColors kAmberMark{QColor(255, 200, 40), QColor(0, 0, 0)};
const MarkColors kCyanMark{QColor(100, 220, 255), QColor(0, 0, 0)};

// The hues' distance in degrees, 0 to 180.
int HueDistance(int a, int b) {
  const int d = std::abs(a - b) % 360;
  return std::min(d, 360 - d);
}

}  // namespace

MarkColors MatchMarkColors(const QPalette& palette) {
  const QColor selection = palette.color(QPalette::Active, QPalette::Highlight);
  // A grey selection has no hue to avoid; a coloured one near amber does.
  const bool nearAmber = selection.hsvSaturation() >= 64 && selection.hsvHue() >= 0 &&
                         HueDistance(selection.hsvHue(), kAmberMark.background.hsvHue()) < 60;
  return nearAmber ? kCyanMark : kAmberMark;
}

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setWidth(std::max(size.width(), extent_));
  return size;
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  const QVariant mark = index.data(kItemMarkRole);
  if (!mark.isValid()) return QStyledItemDelegate::paint(painter, option, index);
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QWidget* widget = item.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  textRect.adjust(margin, 0, -margin, 0);
  QString text = item.text;
  // The row as the style draws it, its text left out: background,
  // selection and focus frame.
  item.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

  int start = mark.toPoint().x();
  int end = start + mark.toPoint().y();
  const QFontMetrics metrics(item.font);
  if (metrics.horizontalAdvance(text) > textRect.width()) {
    // The end is elided as the style elides it; what is hidden is not marked.
    text = metrics.elidedText(text, Qt::ElideRight, textRect.width());
    end = std::min(end, static_cast<int>(text.size()) - 1);
  }
  start = std::clamp(start, 0, static_cast<int>(text.size()));
  end = std::clamp(end, start, static_cast<int>(text.size()));

  QTextLayout layout(text, item.font);
  QTextOption textOption;
  textOption.setWrapMode(QTextOption::ManualWrap);
  textOption.setTextDirection(item.direction);
  textOption.setAlignment(QStyle::visualAlignment(item.direction, item.displayAlignment));
  layout.setTextOption(textOption);
  const MarkColors colors = MatchMarkColors(item.palette);
  QTextLayout::FormatRange marked;
  marked.start = start;
  marked.length = end - start;
  marked.format.setBackground(colors.background);
  marked.format.setForeground(colors.text);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(textRect.width());
  layout.endLayout();
  if (!line.isValid()) return;

  const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                           : QPalette::Inactive;
  const QPalette::ColorRole role =
      (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
  painter->save();
  painter->setClipRect(textRect, Qt::IntersectClip);
  painter->setPen(item.palette.color(group, role));
  const qreal top = textRect.top() + (textRect.height() - line.height()) / 2;
  layout.draw(painter, QPointF(textRect.left(), std::floor(top)), {marked});
  painter->restore();
}

}  // namespace talve
