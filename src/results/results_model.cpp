#include "results/results_model.h"

#include <QByteArray>
#include <QString>

#include "platform/codepage.h"

namespace talve {

namespace {

// Blocks given back per step: a few megabytes, a millisecond or two.
constexpr std::size_t kBlocksPerReleaseStep = 64;

}  // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractListModel(parent) {
  connect(&releaseTimer_, &QTimer::timeout, this, [this] { ReleaseStep(); });
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !InList(index.row())) return {};
  const auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      // Converted only when shown: a view asks for the visible rows alone.
      const std::string utf8 = CodePageToUtf8(store_.Line(row));
      return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    case kTagRole:
      return QVariant::fromValue<qulonglong>(store_.Tag(row));
    case kBytesRole: {
      const std::string_view bytes = store_.Line(row);
      return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    default:
      return {};
  }
}

void ResultsModel::Append(ResultsStore&& lines) {
  if (lines.Empty()) return;
  const int first = Count();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.Count()) - 1);
  store_.AppendAll(std::move(lines));
  endInsertRows();
}

void ResultsModel::Append(const std::vector<ResultsRow>& rows) {
  ResultsStore lines;
  for (const ResultsRow& row : rows) lines.Append(row.text, row.tag);
  Append(std::move(lines));
}

void ResultsModel::Clear() {
  if (store_.Empty()) return;
  beginResetModel();
  cleared_.push_back(std::move(store_));
  endResetModel();
  releaseTimer_.start(0);
}

void ResultsModel::ReleaseStep() {
  if (!cleared_.empty() && !cleared_.back().ReleaseTail(kBlocksPerReleaseStep)) cleared_.pop_back();
  if (cleared_.empty()) releaseTimer_.stop();
}

void ResultsModel::RemoveRow(int row) {
  if (!InList(row)) return;
  beginRemoveRows(QModelIndex(), row, row);
  store_.Remove(static_cast<std::size_t>(row));
  endRemoveRows();
}

ResultTag ResultsModel::Tag(int row) const {
  return InList(row) ? store_.Tag(static_cast<std::size_t>(row)) : 0;
}

std::string ResultsModel::Bytes(int row) const {
  return InList(row) ? std::string(store_.Line(static_cast<std::size_t>(row))) : std::string();
}

}  // namespace talve
