#include "results/results_model.h"

#include <QByteArray>
#include <QString>

#include "platform/codepage.h"

namespace talve {

ResultsModel::ResultsModel(QObject* parent) : QAbstractListModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= Count()) return {};
  const ResultsRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      // Converted only when shown: a view asks for the visible rows alone.
      std::string utf8 = CodePageToUtf8(row.text);
      return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    case kTagRole:
      return QVariant::fromValue<qulonglong>(row.tag);
    case kBytesRole:
      return QByteArray(row.text.data(), static_cast<qsizetype>(row.text.size()));
    default:
      return {};
  }
}

void ResultsModel::Append(std::vector<ResultsRow> rows) {
  if (rows.empty()) return;
  const int first = Count();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  if (rows_.empty()) {
    rows_ = std::move(rows);
  } else {
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
  }
  endInsertRows();
}

void ResultsModel::Clear() {
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  endResetModel();
}

void ResultsModel::RemoveRow(int row) {
  if (row < 0 || row >= Count()) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

ResultTag ResultsModel::Tag(int row) const {
  return row >= 0 && row < Count() ? rows_[static_cast<std::size_t>(row)].tag : 0;
}

const std::string& ResultsModel::Bytes(int row) const {
  static const std::string kEmpty;
  return row >= 0 && row < Count() ? rows_[static_cast<std::size_t>(row)].text : kEmpty;
}

}  // namespace talve
