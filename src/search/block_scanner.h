// Searches one open file in large blocks. Text hits are reported per piece,
// cut as the text reader cuts them (CutPiece): at most 2047 bytes up to and
// including a line feed, never ending inside a character; each piece counts as
// one line, and a hit must lie wholly inside one piece.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "file_readers.h"
#include "text_matcher.h"

namespace talve {

inline constexpr std::size_t kDefaultScanBlockBytes = 64 * 1024;

// Set by another thread to end a scan early; looked at before every block read.
using StopFlag = std::atomic<std::int32_t>;

// What a sink makes of the bytes just read (see PieceHitSink::OnRead).
struct ReadVerdict {
  const TextMatcher* matcher = nullptr;  // another matcher from here on; null keeps the one in use
  bool endScan = false;                  // nothing more is scanned
};

// Receives the text hits of one file, in file order.
class PieceHitSink {
 public:
  virtual ~PieceHitSink() = default;
  // A hit in `piece`: the bytes as read, line feed included, valid during the
  // call only. The piece is the `lineNumber`-th of the file, from 1; `match`
  // is the piece's first match, in offsets into the piece. False ends the file.
  virtual bool OnPieceHit(std::string_view piece, std::uint64_t lineNumber, TextMatch match) = 0;
  // After each block read, before its hits: a searcher that hands hits on
  // while the file is still being read learns here where blocks begin.
  virtual void OnBlockRead() {}
  // Before OnBlockRead, with the bytes not scanned yet: the new block and
  // what was carried over before it, from a piece start (`atEnd`: nothing
  // follows). A sink that learns the file's encoding from them answers the
  // matcher for that encoding, which matches from here on (only one of the
  // same kind, and only while the file's bytes before these were ASCII,
  // which every code page here reads alike), or ends the scan, the file to
  // be read another way.
  virtual ReadVerdict OnRead(std::string_view /*unscanned*/, bool /*atEnd*/) { return {}; }
};

// One per walk (or per searching thread): it holds the read buffers, so a
// scanner serves one file at a time.
class BlockScanner {
 public:
  // `blockBytes` is asked of each read (at least 1); tests give tiny sizes so
  // that every block boundary is crossed.
  explicit BlockScanner(std::size_t blockBytes = kDefaultScanBlockBytes);

  // Reads `file` from its current offset to the end and reports every piece
  // that `matcher` matches (plain and case-insensitive hits start on a
  // character boundary counted from the piece start). Ends early, the hits
  // before it reported, when `stop` is set (true) or a read fails (false).
  bool ScanText(ByteSource& file, const TextMatcher& matcher, PieceHitSink& sink,
                const StopFlag& stop);

  // Byte offset from the file start of the first occurrence within the first
  // `limit` bytes read from `file`; none when there is none, a read fails or
  // `stop` is set.
  std::optional<std::uint64_t> ScanBinary(ByteSource& file, std::uint64_t limit,
                                          const TextMatcher& matcher, const StopFlag& stop);

 private:
  class TextPass;
  std::size_t blockSize_;
  std::vector<char> buffer_;  // a carried piece start plus one block
};

}  // namespace talve
