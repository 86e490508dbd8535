#include "results_model.h"

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <strings.h>

#include <algorithm>

#include "codepage.h"

namespace talve {

namespace {

// Blocks given back per step: a few megabytes, a millisecond or two.
constexpr std::size_t kBlocksPerReleaseStep = 64;

QString ShownText(std::string_view bytes) {
  const std::string utf8 = CodePageToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The hit's shown span (bytes of the line) as positions in the line's text.
QVariant MarkOf(std::string_view line, const Hit& hit) {
  if (hit.shownLength == 0 || hit.shownStart + hit.shownLength > line.size()) return {};
  // The span starts and ends on character boundaries, so its parts convert
  // on their own as they do within the line.
  const auto start = ShownText(line.substr(0, hit.shownStart)).size();
  const auto length = ShownText(line.substr(hit.shownStart, hit.shownLength)).size();
  return QPoint(static_cast<int>(start), static_cast<int>(length));
}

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
    case Qt::ToolTipRole:
      // Converted only when shown: a view asks for the visible rows alone.
      return ShownText(store_.Line(row));
    case kMarkRole:
      return MarkOf(store_.Line(row), store_.HitAt(row));
    case kFileRole:
      return QVariant::fromValue<qulonglong>(store_.HitAt(row).file);
    case kLineRole:
      return QVariant::fromValue<qulonglong>(store_.HitAt(row).line);
    case kBytesRole: {
      const std::string_view bytes = store_.Line(row);
      return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    default:
      return {};
  }
}

QModelIndexList ResultsModel::match(const QModelIndex& start, int role, const QVariant& value,
                                    int hits, Qt::MatchFlags flags) const {
  const QString text = value.toString();
  const bool typeAhead = role == Qt::DisplayRole && value.typeId() == QMetaType::QString &&
                         (flags & Qt::MatchTypeMask) == Qt::MatchStartsWith &&
                         !(flags & Qt::MatchCaseSensitive) && !start.parent().isValid();
  // An ASCII text matches from the line's first byte on, where every byte
  // it meets starts a character, in every code page.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  if (!typeAhead || !ascii) return QAbstractListModel::match(start, role, value, hits, flags);
  const std::string prefix = text.toStdString();
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const char head = prefix.empty() ? '\0' : lower(prefix[0]);
  const auto startsWithPrefix = [&](std::string_view line) {
    // Most lines differ in their first byte: that test comes first.
    if (prefix.empty()) return true;
    return !line.empty() && lower(line[0]) == head && line.size() >= prefix.size() &&
           strncasecmp(line.data(), prefix.data(), prefix.size()) == 0;
  };
  const std::size_t count = store_.Count();
  const std::size_t first = std::min(static_cast<std::size_t>(std::max(start.row(), 0)), count);
  QModelIndexList found;
  // From `start` to the end, then from the top when wrapping.
  for (auto [from, to] : {std::pair{first, count}, std::pair{std::size_t{0}, first}}) {
    for (std::size_t row = store_.FindIf(from, to, startsWithPrefix);
         row < to && (hits < 0 || found.size() < hits);
         row = store_.FindIf(row + 1, to, startsWithPrefix)) {
      found.append(index(static_cast<int>(row), 0));
    }
    if (!(flags & Qt::MatchWrap)) break;
  }
  return found;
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
  for (const ResultsRow& row : rows) lines.Append(row.text, row.hit);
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

Hit ResultsModel::HitAt(int row) const {
  return InList(row) ? store_.HitAt(static_cast<std::size_t>(row)) : Hit{};
}

std::string ResultsModel::Bytes(int row) const {
  return InList(row) ? std::string(store_.Line(static_cast<std::size_t>(row))) : std::string();
}

}  // namespace talve
