// Searches one open file in large blocks. Text hits are reported per piece,
// cut as the text reader cuts them (CutPiece): at most 2047 bytes up to and
// including a line feed, never ending inside a character; each piece counts as
// one line, and a hit must lie wholly inside one piece.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/text_matcher.h"
#include "platform/file_readers.h"

namespace talve {

inline constexpr std::size_t kDefaultScanBlockBytes = 64 * 1024;

// Set by another thread to end a scan early; looked at before every block read.
using StopFlag = std::atomic<std::int32_t>;

// Receives the text hits of one file, in file order.
class PieceHitSink {
 public:
  virtual ~PieceHitSink() = default;
  // A hit in piece[0, length): the bytes as read, line feed included. The
  // piece is the `lineNumber`-th of the file, from 1. False ends the file.
  virtual bool OnPieceHit(const char* piece, std::size_t length, std::uint64_t lineNumber) = 0;
};

class BlockScanner {
 public:
  BlockScanner();

  // Reads `file` from its current offset to the end and reports every piece
  // that `matcher` matches (plain and case-insensitive hits start on a
  // character boundary counted from the piece start). Ends early, the hits
  // before it reported, when `stop` is set (true) or a read fails (false).
  bool ScanText(BinaryReader& file, const TextMatcher& matcher, PieceHitSink& sink,
                const StopFlag& stop);

  // Byte offset from the file start of the first occurrence within the first
  // `limit` bytes read from `file`; none when there is none, a read fails or
  // `stop` is set.
  std::optional<std::uint64_t> ScanBinary(BinaryReader& file, std::uint64_t limit,
                                          const TextMatcher& matcher, const StopFlag& stop);

  // Bytes asked of each read (default kDefaultScanBlockBytes); tests set tiny
  // sizes so that every block boundary is crossed. At least 1.
  void SetBlockSize(std::size_t bytes);
  std::size_t BlockSize() const { return blockSize_; }

 private:
  class TextPass;
  std::size_t blockSize_ = kDefaultScanBlockBytes;
  std::vector<char> buffer_;   // a carried piece start plus one block plus a NUL
  std::vector<char> recount_;  // re-read of bytes already dropped, for line numbers
};

// The walk's scanner, made on first use and kept for the process.
BlockScanner& TheBlockScanner();

}  // namespace talve
