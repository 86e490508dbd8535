#include "results_delegate.h"

#include <algorithm>

namespace talve {

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setWidth(std::max(size.width(), extent_));
  return size;
}

}  // namespace talve
