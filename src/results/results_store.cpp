#include "results_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace talve {
namespace {

constexpr std::size_t kRecordBytes = 8;

// A span offset as stored: a piece is a few thousand bytes at most, so the
// clamp never bites on a real hit.
std::uint16_t SpanPart(std::uint32_t value) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, UINT16_MAX));
}

}  // namespace

// Records are copied in and out by bytes: the block holds plain chars.
ResultsStore::Record ResultsStore::Block::RecordAt(std::uint32_t i) const {
  static_assert(sizeof(Record) == kRecordBytes);
  Record record;
  std::memcpy(&record, RecordSlot(i), sizeof record);
  return record;
}

char* ResultsStore::Block::RecordSlot(std::uint32_t i) const {
  return data.get() + capacity - (i + 1) * kRecordBytes;
}

void ResultsStore::Block::SetRecord(std::uint32_t i, const Record& record) {
  std::memcpy(RecordSlot(i), &record, sizeof record);
}

std::uint32_t ResultsStore::Block::Start(std::uint32_t i) const { return i == 0 ? 0 : End(i - 1); }

std::uint32_t ResultsStore::Block::End(std::uint32_t i) const {
  return Oversized() ? textBytes : RecordAt(i).end;
}

std::string_view ResultsStore::Block::Text(std::uint32_t i) const {
  const std::uint32_t start = Start(i);
  return {data.get() + start, End(i) - start};
}

Hit ResultsStore::Block::HitAt(std::uint32_t i) const {
  const Record record = RecordAt(i);
  Hit hit;
  hit.kind = record.line == 0 ? HitKind::Binary : HitKind::Text;
  hit.file = record.file;
  hit.line = record.line;
  hit.matchStart = spans[i].start;
  hit.matchLength = spans[i].length;
  hit.shownStart = spans[i].shownStart;
  hit.shownLength = spans[i].shownLength;
  return hit;
}

bool ResultsStore::Block::Fits(std::size_t lineBytes) const {
  return !Oversized() && textBytes + lineBytes + (rows + 1) * kRecordBytes <= capacity;
}

void ResultsStore::Block::Push(std::string_view line, const Hit& hit) {
  assert(hit.file <= UINT16_MAX);
  std::memcpy(data.get() + textBytes, line.data(), line.size());
  textBytes += static_cast<std::uint32_t>(line.size());
  // An oversized block's one line ends at textBytes, past what `end` holds.
  SetRecord(rows, Record{static_cast<std::uint16_t>(textBytes),
                         static_cast<std::uint16_t>(hit.file), hit.line});
  spans.push_back({SpanPart(hit.matchStart), SpanPart(hit.matchLength), SpanPart(hit.shownStart),
                   SpanPart(hit.shownLength)});
  ++rows;
}

void ResultsStore::Block::Erase(std::uint32_t i) {
  const std::uint32_t start = Start(i);
  const std::uint32_t end = End(i);
  const std::uint32_t gap = end - start;
  std::memmove(data.get() + start, data.get() + end, textBytes - end);
  textBytes -= gap;
  for (std::uint32_t j = i + 1; j < rows; ++j) {
    Record moved = RecordAt(j);
    moved.end = static_cast<std::uint16_t>(moved.end - gap);
    SetRecord(j - 1, moved);
  }
  spans.erase(spans.begin() + i);
  --rows;
}

void ResultsStore::Block::ShrinkToFit() {
  const std::size_t recordBytes = std::size_t{rows} * kRecordBytes;
  const std::size_t used = textBytes + recordBytes;
  spans.shrink_to_fit();
  if (used == capacity || Oversized()) return;
  auto shrunk = std::make_unique_for_overwrite<char[]>(used);
  std::memcpy(shrunk.get(), data.get(), textBytes);
  std::memcpy(shrunk.get() + textBytes, data.get() + capacity - recordBytes, recordBytes);
  data = std::move(shrunk);
  capacity = static_cast<std::uint32_t>(used);
}

ResultsStore::Block ResultsStore::NewBlock(std::size_t lineBytes) {
  const std::size_t capacity = std::max(kBlockBytes, lineBytes + kRecordBytes);
  assert(capacity <= UINT32_MAX);
  Block block;
  block.data = std::make_unique_for_overwrite<char[]>(capacity);
  block.capacity = static_cast<std::uint32_t>(capacity);
  return block;
}

void ResultsStore::Append(std::string_view line, const Hit& hit) {
  if (blocks_.empty() || !blocks_.back().Fits(line.size())) {
    blocks_.push_back(NewBlock(line.size()));
    firstRows_.push_back(count_);
  }
  blocks_.back().Push(line, hit);
  ++count_;
}

void ResultsStore::AppendAll(ResultsStore&& other) {
  if (other.Empty()) return;
  if (!blocks_.empty() && other.blocks_.size() == 1 &&
      blocks_.back().Fits(other.blocks_.front().textBytes + (other.count_ - 1) * kRecordBytes)) {
    // A small batch goes into the last block.
    other.ForEach([this](std::string_view line, const Hit& hit) { Append(line, hit); });
  } else {
    // The last block keeps what it holds and no room: the batch's blocks follow it.
    if (!blocks_.empty()) blocks_.back().ShrinkToFit();
    for (Block& block : other.blocks_) {
      firstRows_.push_back(count_);
      count_ += block.rows;
      blocks_.push_back(std::move(block));
    }
  }
  other.Clear();
}

ResultsStore::Place ResultsStore::Locate(std::size_t row) const {
  assert(row < count_);
  // Most look-ups follow the one before: the same block or the next.
  for (std::size_t b = lastBlock_; b < blocks_.size() && b <= lastBlock_ + 1; ++b) {
    if (row >= firstRows_[b] && row - firstRows_[b] < blocks_[b].rows) {
      lastBlock_ = b;
      return {b, static_cast<std::uint32_t>(row - firstRows_[b])};
    }
  }
  const auto after = std::upper_bound(firstRows_.begin(), firstRows_.end(), row);
  lastBlock_ = static_cast<std::size_t>(after - firstRows_.begin()) - 1;
  return {lastBlock_, static_cast<std::uint32_t>(row - firstRows_[lastBlock_])};
}

std::string_view ResultsStore::Line(std::size_t row) const {
  const Place place = Locate(row);
  return blocks_[place.block].Text(place.index);
}

Hit ResultsStore::HitAt(std::size_t row) const {
  const Place place = Locate(row);
  return blocks_[place.block].HitAt(place.index);
}

void ResultsStore::Remove(std::size_t row) {
  const Place place = Locate(row);
  blocks_[place.block].Erase(place.index);
  --count_;
  for (std::size_t b = place.block + 1; b < firstRows_.size(); ++b) --firstRows_[b];
  if (blocks_[place.block].rows == 0) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(place.block));
    firstRows_.erase(firstRows_.begin() + static_cast<std::ptrdiff_t>(place.block));
    lastBlock_ = 0;
  }
}

void ResultsStore::Swap(ResultsStore& other) noexcept {
  blocks_.swap(other.blocks_);
  firstRows_.swap(other.firstRows_);
  std::swap(count_, other.count_);
  std::swap(lastBlock_, other.lastBlock_);
}

void ResultsStore::Clear() {
  ResultsStore emptied;
  Swap(emptied);
}

bool ResultsStore::ReleaseTail(std::size_t blocks) {
  const std::size_t kept = blocks_.size() - std::min(blocks, blocks_.size());
  count_ = kept == 0 ? 0 : firstRows_[kept];
  blocks_.resize(kept);
  firstRows_.resize(kept);
  lastBlock_ = 0;
  if (kept == 0) Clear();  // the index's memory too
  return kept > 0;
}

std::size_t ResultsStore::MemoryBytes() const {
  std::size_t bytes =
      blocks_.capacity() * sizeof(Block) + firstRows_.capacity() * sizeof(std::size_t);
  for (const Block& block : blocks_)
    bytes += block.capacity + block.spans.capacity() * sizeof(Span);
  return bytes;
}

}  // namespace talve
