// Paints results lines as the list shows them and gives every row the list's
// horizontal extent, so the horizontal scroll bar reaches that far.
#pragma once

#include <QStyledItemDelegate>

namespace talve {

class ResultsDelegate : public QStyledItemDelegate {
 public:
  explicit ResultsDelegate(int horizontalExtent, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), extent_(horizontalExtent) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setHorizontalExtent(int pixels) { extent_ = pixels; }

 private:
  int extent_;
};

}  // namespace talve
