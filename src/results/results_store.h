// The results lines of a search, compact enough for millions of them: the
// bytes of many lines share one block, each line costs its bytes, an 8-byte
// record (where its text ends, its hit's file and line) and, beside it in its
// block's span list, 8 bytes of match span (in the piece and in the line);
// nothing is allocated per line. Removing a line closes the gap inside its own
// block only.
// A hit keeps its file index (up to 65535), line and both spans; its kind
// follows from the line (0: binary), and its encoding is its found file's.
// Not thread-safe: one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "hit.h"

namespace talve {

class ResultsStore {
 public:
  // The bytes a block holds; a longer line gets a block of its own.
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  ResultsStore() = default;
  ResultsStore(ResultsStore&& other) noexcept { Swap(other); }
  ResultsStore& operator=(ResultsStore&& other) noexcept {
    ResultsStore taken(std::move(other));
    Swap(taken);
    return *this;
  }
  ResultsStore(const ResultsStore&) = delete;
  ResultsStore& operator=(const ResultsStore&) = delete;

  void Swap(ResultsStore& other) noexcept;

  // Appends one line at the end.
  void Append(std::string_view line, const Hit& hit);
  // Moves every line of `other` to the end, in its order, and leaves it
  // empty. Its blocks move along: the bytes of a large batch are not copied.
  void AppendAll(ResultsStore&& other);
  // Takes line `row` out; the lines after it move up by one.
  void Remove(std::size_t row);
  // Empties the store and gives its memory back.
  void Clear();
  // Clears in steps: takes the lines of at most `blocks` blocks off the end
  // and gives their memory back, so that freeing millions of lines never
  // holds a thread up for long. Returns whether lines are left.
  bool ReleaseTail(std::size_t blocks);

  std::size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  // The bytes and the hit of `row`, which must be below Count(). The view is
  // valid until the store next changes.
  std::string_view Line(std::size_t row) const;
  Hit HitAt(std::size_t row) const;

  // Calls visit(line, hit) for every line in order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Block& block : blocks_) {
      for (std::uint32_t i = 0; i < block.rows; ++i) visit(block.Text(i), block.HitAt(i));
    }
  }

  // The first row in [from, to) whose line passes test(line), else `to`.
  template <typename Test>
  std::size_t FindIf(std::size_t from, std::size_t to, Test&& test) const {
    to = std::min(to, count_);
    if (from >= to) return to;
    const Place start = Locate(from);
    std::size_t row = from;
    for (std::size_t b = start.block; row < to; ++b) {
      const Block& block = blocks_[b];
      for (std::uint32_t i = b == start.block ? start.index : 0; i < block.rows && row < to;
           ++i, ++row) {
        if (test(block.Text(i))) return row;
      }
    }
    return to;
  }

  // What the store holds in memory, in bytes: its blocks and their index.
  std::size_t MemoryBytes() const;

 private:
  // Where a line's text ends in its block (a block holds at most kBlockBytes
  // bytes), and its hit's file index and line number.
  struct Record {
    std::uint16_t end;
    std::uint16_t file;
    std::uint32_t line;
  };
  // Where the hit's match lies in its line's piece, and in the line as shown.
  struct Span {
    std::uint16_t start;
    std::uint16_t length;
    std::uint16_t shownStart;
    std::uint16_t shownLength;
  };

  // Line texts from the front, their records from the back, growing towards
  // each other: a block is full when they would meet. A block larger than
  // kBlockBytes holds one line, which ends where its text does.
  struct Block {
    std::unique_ptr<char[]> data;
    std::uint32_t capacity = 0;
    std::uint32_t textBytes = 0;
    std::uint32_t rows = 0;
    std::vector<Span> spans;  // one per row

    Record RecordAt(std::uint32_t i) const;
    char* RecordSlot(std::uint32_t i) const;
    void SetRecord(std::uint32_t i, const Record& record);
    bool Oversized() const { return capacity > kBlockBytes; }
    std::uint32_t Start(std::uint32_t i) const;
    std::uint32_t End(std::uint32_t i) const;
    std::string_view Text(std::uint32_t i) const;
    Hit HitAt(std::uint32_t i) const;
    bool Fits(std::size_t lineBytes) const;
    void Push(std::string_view line, const Hit& hit);
    void Erase(std::uint32_t i);
    void ShrinkToFit();
  };

  struct Place {
    std::size_t block;
    std::uint32_t index;
  };

  static Block NewBlock(std::size_t lineBytes);
  Place Locate(std::size_t row) const;

  std::vector<Block> blocks_;
  std::vector<std::size_t> firstRows_;  // the row number of each block's first line
  std::size_t count_ = 0;
  mutable std::size_t lastBlock_ = 0;  // where the last look-up ended: walks in order are O(1)
};

}  // namespace talve
