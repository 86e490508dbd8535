// Paints results lines as the list shows them, the bytes of each line's
// match marked, and gives every row the list's horizontal extent, so the
// horizontal scroll bar reaches that far.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QPalette;

namespace talve {

// The colours of a marked match: a bright background with dark text, which
// reads the same on light and dark palettes, in a hue away from the
// palette's selection so that a selected row still shows its mark.
struct MarkColors {
  QColor background;
  QColor text;
};
MarkColors MatchMarkColors(const QPalette& palette);

class ResultsDelegate : public QStyledItemDelegate {
 public:
  explicit ResultsDelegate(int horizontalExtent, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), extent_(horizontalExtent) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A row with a mark (kItemMarkRole) has its text drawn here, the match in
  // MatchMarkColors; any other row as the style draws it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  void setHorizontalExtent(int pixels) { extent_ = pixels; }

 private:
  int extent_;
};

}  // namespace talve
