#include "core/block_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace talve {
namespace {

inline std::size_t Offset(const void* at, const char* base) {
  return static_cast<std::size_t>(static_cast<const char*>(at) - base);
}

// Last line feed in data[0, length), or null.
inline const char* LastLineFeed(const char* data, std::size_t length) {
  return static_cast<const char*>(memrchr(data, '\n', length));
}

}  // namespace

// The state of one text search. Offsets named *Abs are from the file start;
// the others index buffer_. The buffer always begins at a piece start.
class BlockScanner::TextPass {
 public:
  TextPass(BlockScanner& owner, BinaryReader& file, const TextMatcher& matcher, PieceHitSink& sink)
      : owner_(owner),
        file_(file),
        matcher_(matcher),
        sink_(sink),
        buffer_(owner.buffer_.data()),
        regex_(matcher.Kind() == MatchKind::Regex),
        needsBoundary_(matcher.Kind() != MatchKind::Regex),
        needle_(matcher.NeedleLength()) {}

  bool Run() {
    while (true) {
      ssize_t got = file_.Read(buffer_ + length_, owner_.blockSize_);
      if (got < 0) return false;
      eof_ = got == 0;
      length_ += static_cast<std::size_t>(got);
      Outcome outcome = regex_ ? ScanPieces() : ScanCandidates();
      if (outcome == Outcome::kStop) return !failed_;
      if (eof_) return true;
      if (!Carry(outcome == Outcome::kResume ? carryFrom_ : TailPieceStart())) return false;
    }
  }

 private:
  enum class Outcome { kStop, kMore, kResume };

  // Plain and case-insensitive: find candidates in the block, then the piece
  // around each one. Nothing is copied or lowered that cannot match.
  Outcome ScanCandidates() {
    while (true) {
      std::size_t c = matcher_.Find(buffer_, length_, from_);
      if (c == kNoMatch) {
        // Starts below length_ - needle_ + 1 are done; the rest may still fit.
        std::size_t done = length_ >= needle_ ? length_ - needle_ + 1 : 0;
        from_ = std::max(from_, done);
        return Outcome::kMore;
      }
      AdvanceLineStart(baseAbs_ + c);
      std::size_t pieceStart = PieceStartFor(baseAbs_ + c);
      std::size_t pieceEnd = PieceEnd(pieceStart, c);
      if (pieceEnd == kNoMatch) {
        from_ = c;  // look again once the rest of the piece is read
        carryFrom_ = pieceStart;
        return Outcome::kResume;
      }
      if (c + needle_ <= pieceEnd &&
          (!needsBoundary_ || StartsCharacter(pieceStart, pieceEnd, c))) {
        if (!Report(pieceStart, pieceEnd)) return Outcome::kStop;
        from_ = pieceEnd;  // one hit per piece
      } else {
        from_ = c + 1;
      }
    }
  }

  // Regular expressions: every piece in turn, NUL-terminated in place.
  Outcome ScanPieces() {
    while (true) {
      std::size_t start = from_;
      if (start >= length_ && eof_) return Outcome::kStop;
      std::size_t end = PieceEnd(start, start);
      if (end == kNoMatch || (end == start)) {
        carryFrom_ = start;
        from_ = start;
        return eof_ ? Outcome::kStop : Outcome::kResume;
      }
      ++pieceCount_;
      from_ = end;
      char saved = buffer_[end];
      buffer_[end] = '\0';
      bool hit = matcher_.Find(buffer_ + start, end - start, 0) != kNoMatch;
      buffer_[end] = saved;
      if (hit && !Deliver(start, end, pieceCount_)) return Outcome::kStop;
    }
  }

  // End (exclusive) of the piece that starts at `pieceStart`, searching for
  // its line feed from `from`; kNoMatch when the piece goes on past the block.
  std::size_t PieceEnd(std::size_t pieceStart, std::size_t from) const {
    std::size_t limit = std::min(pieceStart + kPieceBytes, length_);
    if (from < limit) {
      const void* lineFeed = std::memchr(buffer_ + from, '\n', limit - from);
      if (lineFeed) return Offset(lineFeed, buffer_) + 1;
    }
    if (pieceStart + kPieceBytes <= length_) return pieceStart + kPieceBytes;
    return eof_ ? length_ : kNoMatch;
  }

  // Keeps lineStartAbs_ the start of the line holding `positionAbs`. Positions
  // only grow, so each byte is looked at once.
  void AdvanceLineStart(std::uint64_t positionAbs) {
    if (positionAbs <= scannedAbs_) return;
    std::size_t from = static_cast<std::size_t>(scannedAbs_ - baseAbs_);
    std::size_t to = static_cast<std::size_t>(positionAbs - baseAbs_);
    if (const char* lineFeed = LastLineFeed(buffer_ + from, to - from)) {
      lineStartAbs_ = baseAbs_ + Offset(lineFeed, buffer_) + 1;
    }
    scannedAbs_ = positionAbs;
  }

  // Buffer index of the piece start for a position whose line start is known.
  std::size_t PieceStartFor(std::uint64_t positionAbs) const {
    std::uint64_t intoLine = positionAbs - lineStartAbs_;
    return static_cast<std::size_t>(lineStartAbs_ + intoLine / kPieceBytes * kPieceBytes -
                                    baseAbs_);
  }

  std::size_t TailPieceStart() {
    AdvanceLineStart(baseAbs_ + length_);
    return PieceStartFor(baseAbs_ + length_);
  }

  // Whether `at` starts a character, characters counted from the piece start.
  bool StartsCharacter(std::size_t pieceStart, std::size_t pieceEnd, std::size_t at) {
    if (at == pieceStart) return true;
    CodePageKind kind = CurrentCodePage();
    unsigned char b = static_cast<unsigned char>(buffer_[at]);
    if (kind == CodePageKind::SingleByte) return true;
    // In UTF-8 only a continuation byte can lie inside a character.
    if (kind == CodePageKind::Utf8 && (b < 0x80 || b >= 0xC0)) return true;
    std::uint64_t pieceAbs = baseAbs_ + pieceStart;
    if (boundaryPieceAbs_ != pieceAbs || boundaryAbs_ > baseAbs_ + at) {
      boundaryPieceAbs_ = pieceAbs;
      boundaryAbs_ = pieceAbs;
    }
    std::size_t i = static_cast<std::size_t>(boundaryAbs_ - baseAbs_);
    while (i < at) i += CharLength(buffer_ + i, pieceEnd - i);
    boundaryAbs_ = baseAbs_ + i;
    return i == at;
  }

  bool Report(std::size_t pieceStart, std::size_t pieceEnd) {
    std::uint64_t pieceStartAbs = baseAbs_ + pieceStart;
    if (!CountLinesBefore(lineStartAbs_)) {
      failed_ = true;
      return false;
    }
    std::uint64_t lineNumber = piecesBefore_ + (pieceStartAbs - lineStartAbs_) / kPieceBytes + 1;
    hadHit_ = true;
    return Deliver(pieceStart, pieceEnd, lineNumber);
  }

  bool Deliver(std::size_t start, std::size_t end, std::uint64_t lineNumber) {
    return sink_.OnPieceHit(buffer_ + start, end - start, lineNumber);
  }

  // Counts the pieces of the lines that end before `limitAbs`. Bytes already
  // dropped from the buffer are read again (a file whose first hit is late).
  bool CountLinesBefore(std::uint64_t limitAbs) {
    while (cursorAbs_ < limitAbs && cursorAbs_ < baseAbs_) {
      std::uint64_t stop = std::min(baseAbs_, limitAbs);
      std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(stop - cursorAbs_, owner_.recount_.size()));
      ssize_t got =
          pread(file_.Descriptor(), owner_.recount_.data(), want, static_cast<off_t>(cursorAbs_));
      if (got <= 0) return false;
      CountLineFeeds(owner_.recount_.data(), static_cast<std::size_t>(got), cursorAbs_);
      cursorAbs_ += static_cast<std::uint64_t>(got);
    }
    if (cursorAbs_ < limitAbs) {
      std::size_t from = static_cast<std::size_t>(cursorAbs_ - baseAbs_);
      std::size_t to = static_cast<std::size_t>(limitAbs - baseAbs_);
      CountLineFeeds(buffer_ + from, to - from, cursorAbs_);
      cursorAbs_ = limitAbs;
    }
    return true;
  }

  // Every line feed in data[0, length) (at file offset dataAbs) ends a line
  // of (end - start) / 2047 + 1 pieces.
  void CountLineFeeds(const char* data, std::size_t length, std::uint64_t dataAbs) {
    const char* at = data;
    const char* end = data + length;
    while (at < end) {
      const void* lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
      if (!lineFeed) break;
      std::uint64_t lineFeedAbs = dataAbs + Offset(lineFeed, data);
      piecesBefore_ += (lineFeedAbs - countedAbs_) / kPieceBytes + 1;
      countedAbs_ = lineFeedAbs + 1;
      at = static_cast<const char*>(lineFeed) + 1;
    }
  }

  // Drops the buffer before `keepFrom` (a piece start) and keeps the rest.
  bool Carry(std::size_t keepFrom) {
    if (regex_) {
      from_ = 0;
    } else {
      from_ = std::max(from_, keepFrom) - keepFrom;
      // Once a file has hits more are likely: count while the bytes are here.
      if (hadHit_ && !CountLinesBefore(baseAbs_ + keepFrom)) return false;
    }
    std::memmove(buffer_, buffer_ + keepFrom, length_ - keepFrom);
    length_ -= keepFrom;
    baseAbs_ += keepFrom;
    if (scannedAbs_ < baseAbs_) scannedAbs_ = baseAbs_;
    return true;
  }

  BlockScanner& owner_;
  BinaryReader& file_;
  const TextMatcher& matcher_;
  PieceHitSink& sink_;
  char* buffer_;
  const bool regex_;
  const bool needsBoundary_;
  const std::size_t needle_;

  std::size_t length_ = 0;     // valid bytes in the buffer
  std::size_t from_ = 0;       // next candidate start, or the next piece (regex)
  std::size_t carryFrom_ = 0;  // piece start to keep when a piece runs past the block
  bool eof_ = false;
  bool failed_ = false;
  bool hadHit_ = false;
  std::uint64_t baseAbs_ = 0;       // file offset of buffer_[0]
  std::uint64_t lineStartAbs_ = 0;  // start of the line holding scannedAbs_
  std::uint64_t scannedAbs_ = 0;    // no line feed in [lineStartAbs_, scannedAbs_)
  std::uint64_t countedAbs_ = 0;    // line start up to which pieces are counted
  std::uint64_t cursorAbs_ = 0;     // no line feed in [countedAbs_, cursorAbs_)
  std::uint64_t piecesBefore_ = 0;  // pieces of the lines before countedAbs_
  std::uint64_t pieceCount_ = 0;    // regex: pieces read so far
  std::uint64_t boundaryPieceAbs_ = static_cast<std::uint64_t>(-1);
  std::uint64_t boundaryAbs_ = 0;  // a known character start in that piece
};

BlockScanner::BlockScanner() { SetBlockSize(kDefaultScanBlockBytes); }

void BlockScanner::SetBlockSize(std::size_t bytes) {
  blockSize_ = std::max<std::size_t>(bytes, 1);
  // A carried piece is under 2047 bytes, a carried binary tail under 255.
  buffer_.assign(blockSize_ + kPieceCapacity + 1, '\0');
  recount_.assign(std::max<std::size_t>(blockSize_, 64 * 1024), '\0');
}

bool BlockScanner::ScanText(BinaryReader& file, const TextMatcher& matcher, PieceHitSink& sink) {
  TextPass pass(*this, file, matcher, sink);
  return pass.Run();
}

std::optional<std::uint64_t> BlockScanner::ScanBinary(BinaryReader& file, std::uint64_t limit,
                                                      const TextMatcher& matcher) {
  const std::size_t needle = matcher.NeedleLength();
  if (needle == 0 || needle > kPieceCapacity) return std::nullopt;
  char* buffer = buffer_.data();
  std::uint64_t baseAbs = 0;
  std::uint64_t remaining = limit;
  std::size_t length = 0;
  while (remaining > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, remaining));
    ssize_t got = file.Read(buffer + length, want);
    if (got <= 0) return std::nullopt;
    remaining -= static_cast<std::uint64_t>(got);
    length += static_cast<std::size_t>(got);
    std::size_t at = matcher.Find(buffer, length, 0);
    if (at != kNoMatch) return baseAbs + at;
    // Keep the bytes a match could still start in: the last needle - 1.
    std::size_t keep = std::min(length, needle - 1);
    std::memmove(buffer, buffer + length - keep, keep);
    baseAbs += length - keep;
    length = keep;
  }
  return std::nullopt;
}

BlockScanner& TheBlockScanner() {
  static BlockScanner scanner;
  return scanner;
}

}  // namespace talve
