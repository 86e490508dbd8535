#include "block_scanner.h"

#include "encoding_detect.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codepage.h"

namespace talve {
namespace {

// UTF-8 continuation bytes: the only ones that can lie inside a character.
constexpr unsigned char kFirstUtf8Continuation = 0x80;
constexpr unsigned char kFirstUtf8Lead = 0xC0;
// Bytes looked at together when line feeds are counted.
constexpr std::size_t kLineFeedLanes = 64;
// The regex pass looks for a line feed in stretches of this many bytes to
// find lines longer than a piece; at most half a piece.
constexpr std::size_t kLineFeedStretch = 1024;
static_assert(2 * kLineFeedStretch <= kPieceBytes + 1);

inline std::size_t Offset(const void* at, const char* base) {
  return static_cast<std::size_t>(static_cast<const char*>(at) - base);
}

// Last line feed in data[0, length), or null.
inline const char* LastLineFeed(const char* data, std::size_t length) {
  return static_cast<const char*>(memrchr(data, '\n', length));
}

inline bool IsSet(const StopFlag& stop) { return stop.load(std::memory_order_relaxed) != 0; }

// Bit i is set when data[i] is a line feed, i below kLineFeedLanes.
inline std::uint64_t LineFeedMask(const char* data) {
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  for (std::size_t k = 0; k < kLineFeedLanes; k += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed)));
    mask |= static_cast<std::uint64_t>(bits) << k;
  }
#else
  for (std::size_t i = 0; i < kLineFeedLanes; ++i) {
    mask |= static_cast<std::uint64_t>(data[i] == '\n') << i;
  }
#endif
  return mask;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline std::uint64_t LineFeedMaskAvx2(const char* data) {
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  auto lowBits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lineFeed)));
  auto highBits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lineFeed)));
  return static_cast<std::uint64_t>(highBits) << 32 | lowBits;
}
#endif

// Counts the lines of up to 2047 bytes from `at` on, a lane at a time, each
// one piece; `lineStart` is the start of the line `at` lies in. Stops before
// the first lane within `limit` that shows a longer line (true) or when no
// lane is left (false).
template <std::uint64_t (*kMask)(const char*)>
__attribute__((always_inline)) inline bool CountShortLines(const char* data, std::size_t limit,
                                                           std::size_t& atOut,
                                                           std::size_t& lineStartOut,
                                                           std::uint64_t& piecesOut) {
  // Locals, so that the loop keeps them in registers.
  std::size_t at = atOut;
  std::size_t lineStart = lineStartOut;
  std::uint64_t pieces = piecesOut;
  bool longLine = false;
  while (at + kLineFeedLanes <= limit) {
    std::uint64_t mask = kMask(data + at);
    if (mask == 0) {
      if (at + kLineFeedLanes - lineStart > kPieceBytes) {
        longLine = true;
        break;
      }
    } else {
      if (at + static_cast<std::size_t>(__builtin_ctzll(mask)) + 1 - lineStart > kPieceBytes) {
        longLine = true;
        break;
      }
      pieces += static_cast<std::uint64_t>(__builtin_popcountll(mask));
      lineStart = at + kLineFeedLanes - static_cast<std::size_t>(__builtin_clzll(mask));
    }
    at += kLineFeedLanes;
  }
  atOut = at;
  lineStartOut = lineStart;
  piecesOut = pieces;
  return longLine;
}

#if defined(__x86_64__)
__attribute__((target("avx2,popcnt"))) bool CountShortLinesAvx2(const char* data, std::size_t limit,
                                                                std::size_t& at,
                                                                std::size_t& lineStart,
                                                                std::uint64_t& pieces) {
  return CountShortLines<LineFeedMaskAvx2>(data, limit, at, lineStart, pieces);
}
const bool kHaveAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif

bool CountShortLinesHere(const char* data, std::size_t limit, std::size_t& at,
                         std::size_t& lineStart, std::uint64_t& pieces) {
#if defined(__x86_64__)
  if (kHaveAvx2) return CountShortLinesAvx2(data, limit, at, lineStart, pieces);
#endif
  return CountShortLines<LineFeedMask>(data, limit, at, lineStart, pieces);
}

// Cuts pieces from `start` as the reader does, until one ends its line or
// `limit` is reached; returns where it stopped, short of both when a cut
// needs bytes beyond `size`.
std::size_t CutLine(CodePageKind kind, const char* data, std::size_t size, bool atEnd,
                    std::size_t limit, std::size_t start, std::uint64_t& pieces) {
  while (start < limit) {
    std::size_t length = CutPiece(data + start, size - start, atEnd, kind);
    if (length == kPieceIncomplete || length == 0) break;
    ++pieces;
    start += length;
    if (data[start - 1] == '\n') break;
  }
  return start;
}

// Adds to `pieces` the pieces of data[0, limit), where data[0] and
// data[limit] are piece starts and `size` bytes are readable (`atEnd`: the
// file ends there). Returns where counting ended: `limit`, or the start of a
// long line's piece whose cut needs bytes beyond `size`. A line of up to 2047
// bytes is one piece, so its line feed alone is counted, many bytes at a
// time; only a longer line is cut piece by piece.
std::size_t CountPiecesTo(CodePageKind kind, const char* data, std::size_t size, bool atEnd,
                          std::size_t limit, std::uint64_t& pieces) {
  std::size_t lineStart = 0;
  std::size_t at = 0;
  while (CountShortLinesHere(data, limit, at, lineStart, pieces)) {
    std::size_t next = CutLine(kind, data, size, atEnd, limit, lineStart, pieces);
    if (next == lineStart) return lineStart;
    lineStart = at = next;
  }
  // The last bytes, fewer than a lane, and a long line cut at the limit.
  while (lineStart < limit) {
    std::size_t next = CutLine(kind, data, size, atEnd, limit, lineStart, pieces);
    if (next == lineStart) break;
    lineStart = next;
  }
  return lineStart;
}

}  // namespace

// The state of one text search. Offsets named *Abs are from the file start;
// the others index buffer_. The buffer always begins at a piece start.
class BlockScanner::TextPass {
 public:
  TextPass(BlockScanner& owner, ByteSource& file, const TextMatcher& matcher, PieceHitSink& sink,
           const StopFlag& stop)
      : owner_(owner),
        file_(file),
        matcher_(&matcher),
        sink_(sink),
        stop_(stop),
        buffer_(owner.buffer_.data()),
        regex_(matcher.Kind() == MatchKind::Regex),
        needsBoundary_(matcher.Kind() != MatchKind::Regex),
        needle_(matcher.NeedleLength()),
        codePage_(matcher.CodePage()) {}

  bool Run() {
    while (!IsSet(stop_)) {
      ssize_t got = file_.Read(buffer_ + length_, owner_.blockSize_);
      if (got < 0) return false;
      eof_ = got == 0;
      std::size_t readFrom = length_;
      length_ += static_cast<std::size_t>(got);
      ReadVerdict verdict = sink_.OnRead(std::string_view(buffer_, length_), eof_);
      if (verdict.endScan) return true;
      const TextMatcher* next = verdict.matcher;
      if (next && next != matcher_ && next->Kind() == matcher_->Kind()) TakeOver(*next, readFrom);
      sink_.OnBlockRead();
      Outcome outcome = regex_ ? ScanPieces() : ScanCandidates();
      if (outcome == Outcome::kStop) return true;
      if (eof_) return true;
      Carry(outcome == Outcome::kResume ? carryFrom_ : TailPieceStart());
    }
    return true;
  }

 private:
  enum class Outcome { kStop, kMore, kResume };

  // `next` matches from the bytes read at `readFrom` on. What was decided
  // over ASCII bytes stands, since every code page reads them alike; the
  // starts whose match would reach the new bytes or the first byte that is
  // not ASCII are looked at again with the new needle, never inside a piece
  // already reported.
  void TakeOver(const TextMatcher& next, std::size_t readFrom) {
    if (!regex_) {
      std::size_t needle = next.NeedleLength();
      std::size_t reach = std::min(readFrom, FirstNonAscii(std::string_view(buffer_, readFrom)));
      std::size_t again = reach >= needle ? reach - needle + 1 : 0;
      std::size_t reported =
          reportedEndAbs_ > baseAbs_ ? static_cast<std::size_t>(reportedEndAbs_ - baseAbs_) : 0;
      from_ = std::max(std::min(from_, again), reported);
      needle_ = needle;
    }
    matcher_ = &next;
    codePage_ = next.CodePage();
    // A cut or character start found in the old code page may have looked at
    // the bytes the new one reads otherwise: found again when needed.
    pieceEndAbs_ = 0;
    boundaryPieceAbs_ = static_cast<std::uint64_t>(-1);
  }

  // Plain and case-insensitive: find candidates in the block, then the piece
  // around each one. Nothing is copied or lowered that cannot match.
  Outcome ScanCandidates() {
    while (true) {
      TextMatch candidate = matcher_->Find(buffer_, length_, from_);
      if (!candidate.Found()) {
        // Starts below length_ - needle_ + 1 are done; the rest may still fit.
        std::size_t done = length_ >= needle_ ? length_ - needle_ + 1 : 0;
        from_ = std::max(from_, done);
        return Outcome::kMore;
      }
      const std::size_t c = candidate.start;
      std::size_t pieceStart = 0;
      std::size_t pieceEnd = 0;
      if (!LocatePiece(c, pieceStart, pieceEnd)) {
        from_ = c;  // look again once the rest of the piece is read
        carryFrom_ = pieceStart;
        return Outcome::kResume;
      }
      if (c + candidate.length <= pieceEnd &&
          (!needsBoundary_ || StartsCharacter(pieceStart, pieceEnd, c))) {
        if (!CountPiecesBefore(baseAbs_ + pieceStart)) {
          from_ = c;  // the line number is known once more is read
          carryFrom_ = static_cast<std::size_t>(countedAbs_ - baseAbs_);
          return Outcome::kResume;
        }
        if (!Report(pieceStart, pieceEnd, {c - pieceStart, candidate.length})) {
          return Outcome::kStop;
        }
        from_ = pieceEnd;  // one hit per piece
        reportedEndAbs_ = baseAbs_ + pieceEnd;
      } else {
        from_ = c + 1;
      }
    }
  }

  // Regular expressions. A run of whole lines that are one piece each is
  // screened in one call: the matcher names the first line that may match,
  // and that line alone is matched, so each hit is the one a piece-by-piece
  // search gives. The pieces of a line over kPieceBytes are matched one by one.
  Outcome ScanPieces() {
    while (true) {
      if (from_ >= length_ && eof_) return Outcome::kStop;
      std::size_t linesEnd = atLineStart_ ? ShortLinesEnd(from_) : from_;
      if (linesEnd > from_) {
        if (!ScreenLines(from_, linesEnd)) return Outcome::kStop;
        from_ = linesEnd;
        continue;
      }
      std::size_t start = from_;
      std::size_t length = CutPiece(buffer_ + start, length_ - start, eof_, codePage_);
      if (length == kPieceIncomplete || length == 0) {
        carryFrom_ = start;
        return eof_ ? Outcome::kStop : Outcome::kResume;
      }
      from_ = start + length;
      atLineStart_ = buffer_[from_ - 1] == '\n';
      if (!MatchOnePiece(start, from_)) return Outcome::kStop;
    }
  }

  // The end of the run of complete lines from `from` (a line start) that are
  // no longer than a piece. Every 1 KB stretch that holds a line feed keeps
  // the lines through it short (a longer line has 2047 bytes without one);
  // only a stretch without one is looked at closely.
  std::size_t ShortLinesEnd(std::size_t from) {
    std::size_t limit = length_;
    if (!eof_) {
      const char* lastLineFeed = LastLineFeed(buffer_ + from, length_ - from);
      if (!lastLineFeed) return from;
      limit = Offset(lastLineFeed, buffer_) + 1;
    }
    std::size_t at = from;
    while (at < limit) {
      std::size_t stretch = std::min(kLineFeedStretch, limit - at);
      if (std::memchr(buffer_ + at, '\n', stretch)) {
        at += stretch;
        continue;
      }
      const char* before = LastLineFeed(buffer_ + from, at - from);
      std::size_t lineStart = before ? Offset(before, buffer_) + 1 : from;
      const void* after = std::memchr(buffer_ + at, '\n', limit - at);
      std::size_t lineEnd = after ? Offset(after, buffer_) + 1 : limit;
      if (lineEnd - lineStart > kPieceBytes) return lineStart;
      at = lineEnd;
    }
    return limit;
  }

  // Screens the lines of buffer_[start, end) and matches each line named.
  bool ScreenLines(std::size_t start, std::size_t end) {
    const std::size_t size = end - start;
    std::size_t next = 0;  // offsets from `start`
    while (next < size) {
      PiecesVerdict verdict = matcher_->ScreenPieces(buffer_ + start, size, next);
      if (verdict.kind == PiecesVerdict::Kind::NoPiece) return true;
      std::size_t at = std::clamp(verdict.at, next, size);
      std::size_t lineStart = LineStart(start + next, start + at);
      if (lineStart >= end) return true;
      if (verdict.kind == PiecesVerdict::Kind::AskEachPiece) return MatchEachLine(lineStart, end);
      std::size_t lineEnd = LineEnd(start + at, end);
      if (!MatchOnePiece(lineStart, lineEnd)) return false;
      next = lineEnd - start;
    }
    return true;
  }

  bool MatchEachLine(std::size_t start, std::size_t end) {
    while (start < end) {
      std::size_t lineEnd = LineEnd(start, end);
      if (!MatchOnePiece(start, lineEnd)) return false;
      start = lineEnd;
    }
    return true;
  }

  // The start of the line that holds buffer_[at], not before `from`.
  std::size_t LineStart(std::size_t from, std::size_t at) const {
    const char* before = LastLineFeed(buffer_ + from, at - from);
    return before ? Offset(before, buffer_) + 1 : from;
  }

  // Just after the line feed at or after `at`, or `end`.
  std::size_t LineEnd(std::size_t at, std::size_t end) const {
    const void* lineFeed = at < end ? std::memchr(buffer_ + at, '\n', end - at) : nullptr;
    return lineFeed ? Offset(lineFeed, buffer_) + 1 : end;
  }

  // The piece buffer_[start, end) matched on its own; false ends the file.
  bool MatchOnePiece(std::size_t start, std::size_t end) {
    TextMatch match = matcher_->Find(buffer_ + start, end - start, 0);
    if (!match.Found()) return true;
    // Every piece before it has been cut already, so the count reaches it.
    CountPiecesBefore(baseAbs_ + start);
    return Report(start, end, match);
  }

  // The piece [start, end) that holds buffer_[at]. False when its end is not
  // known yet; `start` is then where the buffer must be kept from. Positions
  // only grow, so each byte is looked at a bounded number of times.
  bool LocatePiece(std::size_t at, std::size_t& start, std::size_t& end) {
    SkipToLineOf(at);
    while (true) {
      start = static_cast<std::size_t>(pieceAbs_ - baseAbs_);
      if (pieceEndAbs_ == 0) {
        std::size_t length = CutPiece(buffer_ + start, length_ - start, eof_, codePage_);
        if (length == kPieceIncomplete || length == 0) return false;
        pieceEndAbs_ = pieceAbs_ + length;
      }
      end = static_cast<std::size_t>(pieceEndAbs_ - baseAbs_);
      if (at < end) return true;
      pieceAbs_ = pieceEndAbs_;  // the next piece of a long line
      pieceEndAbs_ = 0;
    }
  }

  // A line start is a piece start: moves pieceAbs_ to the start of the line
  // that holds buffer_[at], found from the last line feed before it.
  void SkipToLineOf(std::size_t at) {
    std::uint64_t atAbs = baseAbs_ + at;
    if (atAbs <= scannedAbs_) return;
    std::size_t from = static_cast<std::size_t>(scannedAbs_ - baseAbs_);
    if (const char* lineFeed = LastLineFeed(buffer_ + from, at - from)) {
      std::uint64_t lineStartAbs = baseAbs_ + Offset(lineFeed, buffer_) + 1;
      if (lineStartAbs > pieceAbs_) {
        pieceAbs_ = lineStartAbs;
        pieceEndAbs_ = 0;
      }
    }
    scannedAbs_ = atAbs;
  }

  std::size_t TailPieceStart() {
    std::size_t start = 0;
    std::size_t end = 0;
    LocatePiece(length_, start,
                end);  // no piece holds the byte after the buffer
    return start;
  }

  // Whether `at` starts a character, characters counted from the piece start.
  bool StartsCharacter(std::size_t pieceStart, std::size_t pieceEnd, std::size_t at) {
    if (at == pieceStart) return true;
    const CodePageKind kind = codePage_;
    unsigned char b = static_cast<unsigned char>(buffer_[at]);
    if (kind == CodePageKind::SingleByte) return true;
    if (kind == CodePageKind::Utf8 && (b < kFirstUtf8Continuation || b >= kFirstUtf8Lead)) {
      return true;
    }
    std::uint64_t pieceAbs = baseAbs_ + pieceStart;
    if (boundaryPieceAbs_ != pieceAbs || boundaryAbs_ > baseAbs_ + at) {
      boundaryPieceAbs_ = pieceAbs;
      boundaryAbs_ = pieceAbs;
    }
    std::size_t i = static_cast<std::size_t>(boundaryAbs_ - baseAbs_);
    while (i < at) i += CharLengthIn(kind, buffer_ + i, pieceEnd - i);
    boundaryAbs_ = baseAbs_ + i;
    return i == at;
  }

  // `match` is in offsets into the piece; the pieces before it are counted.
  bool Report(std::size_t pieceStart, std::size_t pieceEnd, TextMatch match) {
    return Deliver(pieceStart, pieceEnd, piecesBefore_ + 1, match);
  }

  bool Deliver(std::size_t start, std::size_t end, std::uint64_t lineNumber, TextMatch match) {
    return sink_.OnPieceHit(std::string_view(buffer_ + start, end - start), lineNumber, match);
  }

  // Counts the pieces before `targetAbs`, a piece start in the buffer (the
  // bytes before the buffer were counted when they were dropped). False
  // when a long line on the way cannot be cut until more is read.
  bool CountPiecesBefore(std::uint64_t targetAbs) {
    if (countedAbs_ < targetAbs) {
      std::size_t from = static_cast<std::size_t>(countedAbs_ - baseAbs_);
      countedAbs_ +=
          CountPiecesTo(codePage_, buffer_ + from, length_ - from, eof_,
                        static_cast<std::size_t>(targetAbs - countedAbs_), piecesBefore_);
    }
    return countedAbs_ == targetAbs;
  }

  // Drops the buffer before `keepFrom` (a piece start) and keeps the rest.
  void Carry(std::size_t keepFrom) {
    // Line numbers need every piece before a hit: count them while the
    // bytes are here. A long line whose cut is not known yet stays.
    CountPiecesBefore(baseAbs_ + keepFrom);
    std::size_t counted = static_cast<std::size_t>(countedAbs_ - baseAbs_);
    from_ = std::max(from_, keepFrom) - counted;
    keepFrom = counted;
    std::memmove(buffer_, buffer_ + keepFrom, length_ - keepFrom);
    length_ -= keepFrom;
    baseAbs_ += keepFrom;
    if (scannedAbs_ < baseAbs_) scannedAbs_ = baseAbs_;
  }

  BlockScanner& owner_;
  ByteSource& file_;
  const TextMatcher* matcher_;
  PieceHitSink& sink_;
  const StopFlag& stop_;
  char* buffer_;
  const bool regex_;
  const bool needsBoundary_;
  std::size_t needle_;
  CodePageKind codePage_;

  std::size_t length_ = 0;     // valid bytes in the buffer
  std::size_t from_ = 0;       // next candidate start, or the next piece (regex)
  std::size_t carryFrom_ = 0;  // piece start to keep when a piece runs past the block
  bool eof_ = false;
  std::uint64_t baseAbs_ = 0;         // file offset of buffer_[0]
  std::uint64_t pieceAbs_ = 0;        // a piece start at or below every position still to locate
  std::uint64_t pieceEndAbs_ = 0;     // its end, 0 while not known
  std::uint64_t scannedAbs_ = 0;      // line feeds below it have been looked at
  std::uint64_t countedAbs_ = 0;      // piece start up to which pieces are counted
  std::uint64_t piecesBefore_ = 0;    // pieces before countedAbs_
  std::uint64_t reportedEndAbs_ = 0;  // end of the last piece reported
  bool atLineStart_ = true;           // regex: from_ starts a line, not a later piece of one
  std::uint64_t boundaryPieceAbs_ = static_cast<std::uint64_t>(-1);
  std::uint64_t boundaryAbs_ = 0;  // a known character start in that piece
};

BlockScanner::BlockScanner(std::size_t blockBytes)
    : blockSize_(std::max<std::size_t>(blockBytes, 1)) {
  // A carried piece start holds under kPieceLookahead bytes, and so does a
  // carried binary tail: ScanBinary takes needles of at most kPieceCapacity.
  static_assert(kPieceCapacity <= kPieceLookahead);
  buffer_.assign(blockSize_ + kPieceLookahead, '\0');
}

bool BlockScanner::ScanText(ByteSource& file, const TextMatcher& matcher, PieceHitSink& sink,
                            const StopFlag& stop) {
  TextPass pass(*this, file, matcher, sink, stop);
  return pass.Run();
}

std::optional<std::uint64_t> BlockScanner::ScanBinary(ByteSource& file, std::uint64_t limit,
                                                      const TextMatcher& matcher,
                                                      const StopFlag& stop) {
  const std::size_t needle = matcher.NeedleLength();
  if (needle == 0 || needle > kPieceCapacity) return std::nullopt;
  char* buffer = buffer_.data();
  std::uint64_t baseAbs = 0;
  std::uint64_t remaining = limit;
  std::size_t length = 0;
  while (remaining > 0 && !IsSet(stop)) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, remaining));
    ssize_t got = file.Read(buffer + length, want);
    if (got <= 0) return std::nullopt;
    remaining -= static_cast<std::uint64_t>(got);
    length += static_cast<std::size_t>(got);
    TextMatch match = matcher.Find(buffer, length, 0);
    if (match.Found()) return baseAbs + match.start;
    // Keep the bytes a match could still start in: the last needle - 1.
    std::size_t keep = std::min(length, needle - 1);
    std::memmove(buffer, buffer + length - keep, keep);
    baseAbs += length - keep;
    length = keep;
  }
  return std::nullopt;
}

}  // namespace talve
