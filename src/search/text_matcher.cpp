#include "text_matcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codepage.h"

namespace talve {
namespace {

// Or-ed into an ASCII letter, the bit makes it lowercase.
constexpr unsigned char kAsciiCaseBit = 0x20;
// Bytes from here on belong to multibyte characters.
constexpr unsigned char kFirstNonAsciiByte = 0x80;
// Candidate starts looked at per step by the AVX2 and SSE2 loops.
constexpr std::size_t kWideLanes = 32;
constexpr std::size_t kNarrowLanes = 16;

inline unsigned char Byte(const char* data, std::size_t i) {
  return static_cast<unsigned char>(data[i]);
}
inline bool IsAsciiLetter(unsigned char b) {
  unsigned char lower = b | kAsciiCaseBit;
  return lower >= 'a' && lower <= 'z';
}
inline unsigned char FoldAscii(unsigned char b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// A byte every match shows at a fixed distance from its start. With `fold`,
// value is a lowercase ASCII letter and (byte | kAsciiCaseBit) == value takes
// both cases.
struct Probe {
  std::size_t index = 0;
  unsigned char value = 0;
  bool fold = false;
};

Probe MakeProbe(const std::string& needle, std::size_t index, bool foldLetters) {
  unsigned char b = Byte(needle.data(), index);
  bool fold = foldLetters && IsAsciiLetter(b);
  return Probe{index, fold ? FoldAscii(b) : b, fold};
}

// A rough share (per mille) of a byte in source code and prose, both cases of
// a letter together: the rarer the probes, the fewer candidates to verify.
int ByteWeight(unsigned char b) {
  static const int kLetters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                   67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
  if (IsAsciiLetter(b)) return kLetters[FoldAscii(b) - 'a'];
  if (b == ' ') return 150;
  if (b >= '0' && b <= '9') return 10;
  if (b != 0 && std::strchr("();,.=_\t", b) != nullptr) return 20;
  if (b < kFirstNonAsciiByte) return 5;
  return 30;  // lead and trail bytes of multibyte text
}

// The two rarest bytes among needle[0, span) as probes (one when span is 1).
void PickProbes(const std::string& needle, std::size_t span, bool foldLetters, Probe& first,
                Probe& second) {
  std::size_t best = 0;
  std::size_t next = span > 1 ? 1 : 0;
  auto weight = [&](std::size_t i) { return ByteWeight(Byte(needle.data(), i)); };
  if (weight(next) < weight(best)) std::swap(best, next);
  for (std::size_t i = 2; i < span; ++i) {
    if (weight(i) < weight(best)) {
      next = best;
      best = i;
    } else if (weight(i) < weight(next)) {
      next = i;
    }
  }
  first = MakeProbe(needle, best, foldLetters);
  second = MakeProbe(needle, next, foldLetters);
}

// The two rarest ASCII characters of `needle` as folding probes (the same one
// twice when it has one); false when it has none. `allAscii` tells whether
// the needle is ASCII only.
bool PickAsciiProbes(const std::string& needle, CodePageKind codePage, Probe& first, Probe& second,
                     bool& allAscii) {
  std::size_t best = kNoMatch, next = kNoMatch;
  auto weight = [&](std::size_t i) { return ByteWeight(Byte(needle.data(), i)); };
  allAscii = true;
  for (std::size_t i = 0; i < needle.size();
       i += CharLengthIn(codePage, needle.data() + i, needle.size() - i)) {
    if (Byte(needle.data(), i) >= kFirstNonAsciiByte) {
      allAscii = false;
    } else if (best == kNoMatch || weight(i) < weight(best)) {
      next = best;
      best = i;
    } else if (next == kNoMatch || weight(i) < weight(next)) {
      next = i;
    }
  }
  if (best == kNoMatch) return false;
  first = MakeProbe(needle, best, true);
  second = MakeProbe(needle, next == kNoMatch ? best : next, true);
  return true;
}

inline bool ProbeHolds(const Probe& probe, unsigned char b) {
  return probe.fold ? (b | kAsciiCaseBit) == probe.value : b == probe.value;
}

#if defined(__x86_64__)
// kWideLanes starts at a time where the processor has AVX2; the loads end at
// p + kWideLanes - 1 + index <= size - 1. Returns the first verified start, or
// kNoMatch with `p` left where the narrower loops go on.
template <typename Verify>
__attribute__((target("avx2"))) std::size_t ScanProbes32(const char* data, std::size_t last,
                                                         std::size_t& p, const Probe& a,
                                                         const Probe& b, Verify& verify) {
  const __m256i valueA = _mm256_set1_epi8(static_cast<char>(a.value));
  const __m256i valueB = _mm256_set1_epi8(static_cast<char>(b.value));
  const __m256i foldA = _mm256_set1_epi8(a.fold ? kAsciiCaseBit : 0);
  const __m256i foldB = _mm256_set1_epi8(b.fold ? kAsciiCaseBit : 0);
  while (p + kWideLanes - 1 <= last) {
    __m256i bytesA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + a.index));
    __m256i bytesB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + b.index));
    __m256i hitA = _mm256_cmpeq_epi8(_mm256_or_si256(bytesA, foldA), valueA);
    __m256i hitB = _mm256_cmpeq_epi8(_mm256_or_si256(bytesB, foldB), valueB);
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(hitA, hitB)));
    while (mask != 0) {
      std::size_t candidate = p + static_cast<std::size_t>(__builtin_ctz(mask));
      if (verify(candidate)) return candidate;
      mask &= mask - 1;
    }
    p += kWideLanes;
  }
  return kNoMatch;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// The first start in [from, size - n] where both probes hold and `verify`
// agrees. Two rare probes let very few false candidates through to `verify`.
template <typename Verify>
std::size_t ScanProbes(const char* data, std::size_t size, std::size_t from, std::size_t n,
                       const Probe& a, const Probe& b, Verify verify) {
  if (n > size || from > size - n) return kNoMatch;
  const std::size_t last = size - n;
  std::size_t p = from;
#if defined(__x86_64__)
  if (kHaveAvx2) {
    std::size_t found = ScanProbes32(data, last, p, a, b, verify);
    if (found != kNoMatch) return found;
  }
  const __m128i valueA = _mm_set1_epi8(static_cast<char>(a.value));
  const __m128i valueB = _mm_set1_epi8(static_cast<char>(b.value));
  const __m128i foldA = _mm_set1_epi8(a.fold ? kAsciiCaseBit : 0);
  const __m128i foldB = _mm_set1_epi8(b.fold ? kAsciiCaseBit : 0);
  // The loads end at p + kNarrowLanes - 1 + b.index <= size - 1.
  while (p + kNarrowLanes - 1 <= last) {
    __m128i bytesA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + a.index));
    __m128i bytesB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + b.index));
    __m128i hitA = _mm_cmpeq_epi8(_mm_or_si128(bytesA, foldA), valueA);
    __m128i hitB = _mm_cmpeq_epi8(_mm_or_si128(bytesB, foldB), valueB);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hitA, hitB)));
    while (mask != 0) {
      std::size_t candidate = p + static_cast<std::size_t>(__builtin_ctz(mask));
      if (verify(candidate)) return candidate;
      mask &= mask - 1;
    }
    p += kNarrowLanes;
  }
#endif
  for (; p <= last; ++p) {
    if (ProbeHolds(a, Byte(data, p + a.index)) && ProbeHolds(b, Byte(data, p + b.index)) &&
        verify(p)) {
      return p;
    }
  }
  return kNoMatch;
}

inline std::size_t EmptyNeedleFind(std::size_t size, std::size_t from) {
  return from < size ? from : kNoMatch;
}

// The kinds that look for fixed bytes: every match has the needle's length,
// and `Derived::FindStart` gives where the first one begins.
template <typename Derived>
class FixedTextMatcher : public TextMatcher {
 public:
  TextMatch Find(const char* data, std::size_t size, std::size_t from) const final {
    std::size_t start = static_cast<const Derived*>(this)->FindStart(data, size, from);
    return start == kNoMatch ? TextMatch{} : TextMatch{start, needle_.size()};
  }
  std::size_t NeedleLength() const final { return needle_.size(); }

 protected:
  FixedTextMatcher(MatchKind kind, const std::string& needle, CodePageKind codePage)
      : TextMatcher(kind, codePage), needle_(needle) {}

  std::string needle_;
};

class PlainMatcher : public FixedTextMatcher<PlainMatcher> {
 public:
  PlainMatcher(const std::string& needle, CodePageKind codePage)
      : FixedTextMatcher(MatchKind::Plain, needle, codePage) {
    if (!needle.empty()) PickProbes(needle, needle.size(), false, first_, last_);
  }

  std::size_t FindStart(const char* data, std::size_t size, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (n == 0) return EmptyNeedleFind(size, from);
    if (n == 1) {
      if (from >= size) return kNoMatch;
      const void* hit = std::memchr(data + from, needle_[0], size - from);
      return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : kNoMatch;
    }
    return ScanProbes(data, size, from, n, first_, last_,
                      [&](std::size_t c) { return std::memcmp(data + c, needle_.data(), n) == 0; });
  }

 private:
  Probe first_;
  Probe last_;
};

class CaseInsensitiveMatcher : public FixedTextMatcher<CaseInsensitiveMatcher> {
 public:
  CaseInsensitiveMatcher(const std::string& needle, CodePageKind codePage)
      : FixedTextMatcher(MatchKind::CaseInsensitive, needle, codePage) {
    if (needle.empty()) return;
    unsigned char first = Byte(needle.data(), 0);
    if (first >= kFirstNonAsciiByte) {
      candidates_ = CandidateFirstBytesIn(codePage, first);
      int count = 0;
      for (int b = 0; b < 256; ++b) {
        if (candidates_[b]) {
          ++count;
          single_ = static_cast<unsigned char>(b);
        }
      }
      singleCandidate_ = count == 1;
    }
    // Lowering keeps every character's length, so a match lines up with the
    // needle character by character: each ASCII character of the needle faces
    // the same byte or its capital in the text. Probes among them serve unless
    // one first byte alone can be looked for.
    probing_ = (first < kFirstNonAsciiByte || !singleCandidate_) &&
               PickAsciiProbes(needle, codePage, first_, second_, allAscii_);
    if (!allAscii_) FindFixedRun(codePage);
  }

  std::size_t FindStart(const char* data, std::size_t size, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (n == 0) return EmptyNeedleFind(size, from);
    auto verify = [&](std::size_t c) {
      return MatchesLoweredAtIn(CodePage(), data + c, size - c, needle_);
    };
    if (allAscii_) {
      // An ASCII needle only matches ASCII characters, whatever the code page.
      return ScanProbes(data, size, from, n, first_, second_, [&](std::size_t c) {
        for (std::size_t j = 0; j < n; ++j) {
          if (FoldAscii(Byte(data, c + j)) != Byte(needle_.data(), j)) return false;
        }
        return true;
      });
    }
    if (!run_.empty()) {
      // Every match holds the run as it stands, runOffset_ bytes in.
      const std::size_t m = run_.size();
      std::size_t at =
          ScanProbes(data, size, from + runOffset_, m, runFirst_, runSecond_, [&](std::size_t c) {
            return c >= runOffset_ && std::memcmp(data + c, run_.data(), m) == 0 &&
                   verify(c - runOffset_);
          });
      return at == kNoMatch ? kNoMatch : at - runOffset_;
    }
    if (probing_) return ScanProbes(data, size, from, n, first_, second_, verify);
    if (n > size) return kNoMatch;
    const std::size_t last = size - n;
    for (std::size_t p = from; p <= last; ++p) {
      if (singleCandidate_) {
        const void* hit = std::memchr(data + p, single_, last + 1 - p);
        if (!hit) return kNoMatch;
        p = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      } else if (!candidates_[Byte(data, p)]) {
        continue;
      }
      if (verify(p)) return p;
    }
    return kNoMatch;
  }

 private:
  // The longest run of the needle's characters that only they lower into
  // (kana, kanji, punctuation), when it holds a multibyte one: in a text it
  // stands as it is in the needle, so its bytes are looked for as they are,
  // not every character that begins with its first byte.
  void FindFixedRun(CodePageKind codePage) {
    std::size_t bestStart = 0, bestLength = 0, start = 0;
    bool multibyte = false, bestMultibyte = false;
    const std::size_t n = needle_.size();
    for (std::size_t i = 0; i <= n;) {
      std::size_t length = i < n ? CharLengthIn(codePage, needle_.data() + i, n - i) : 0;
      if (i < n && LowersOnlyFromItselfIn(codePage, needle_.data() + i, length)) {
        multibyte = multibyte || length > 1;
        i += length;
        continue;
      }
      if (multibyte && i - start > bestLength) {
        bestStart = start;
        bestLength = i - start;
        bestMultibyte = true;
      }
      if (i == n) break;
      i += length;
      start = i;
      multibyte = false;
    }
    // ASCII probes of two letters are rarer than a short run of kana.
    constexpr std::size_t kRunOverProbes = 6;
    if (!bestMultibyte || bestLength < 2 || (probing_ && bestLength < kRunOverProbes)) return;
    run_ = needle_.substr(bestStart, bestLength);
    runOffset_ = bestStart;
    PickRunProbes(codePage);
  }

  // In Japanese text nearly every character begins with one of a few lead
  // bytes; its last byte varies most. The probes are the last bytes of the
  // run's first and last characters, or another character's when they are
  // alike.
  void PickRunProbes(CodePageKind codePage) {
    std::vector<std::size_t> lastBytes;
    for (std::size_t i = 0; i < run_.size();) {
      std::size_t length = CharLengthIn(codePage, run_.data() + i, run_.size() - i);
      lastBytes.push_back(i + length - 1);
      i += length;
    }
    const std::size_t first = lastBytes.front();
    std::size_t second = lastBytes.back();
    for (std::size_t k = lastBytes.size(); k-- > 1;) {
      if (Byte(run_.data(), lastBytes[k]) != Byte(run_.data(), first)) {
        second = lastBytes[k];
        break;
      }
    }
    runFirst_ = MakeProbe(run_, first, false);
    runSecond_ = MakeProbe(run_, second, false);
  }

  bool probing_ = false;
  bool allAscii_ = false;
  std::string run_;
  std::size_t runOffset_ = 0;
  Probe runFirst_;
  Probe runSecond_;
  Probe first_;
  Probe second_;
  std::array<bool, 256> candidates_{};
  bool singleCandidate_ = false;
  unsigned char single_ = 0;
};

class BinaryMatcher : public FixedTextMatcher<BinaryMatcher> {
 public:
  // The needle's ASCII letters are folded to lowercase.
  BinaryMatcher(const std::string& needle, CodePageKind codePage)
      : FixedTextMatcher(MatchKind::Binary, needle, codePage) {
    for (char& c : needle_) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    if (!needle_.empty()) {
      PickProbes(needle_, needle_.size(), true, first_, last_);
    }
  }

  // An empty needle finds nothing in a file's bytes.
  std::size_t FindStart(const char* data, std::size_t size, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (n == 0) return kNoMatch;
    return ScanProbes(data, size, from, n, first_, last_, [&](std::size_t c) {
      for (std::size_t j = 0; j < n; ++j) {
        if (FoldAscii(Byte(data, c + j)) != Byte(needle_.data(), j)) return false;
      }
      return true;
    });
  }

 private:
  Probe first_;
  Probe last_;
};

class RegexMatcher : public TextMatcher {
 public:
  RegexMatcher(RegexRecord* regex, CodePageKind codePage)
      : TextMatcher(MatchKind::Regex, codePage), regex_(regex) {}

  TextMatch Find(const char* data, std::size_t size, std::size_t from) const override {
    if (regex_ == nullptr || from > size) return {};
    RegexMatch match = regex_->MatchPiece(data, size, static_cast<std::int32_t>(from));
    if (match.outcome == RegexOutcome::Undecided) ++undecided_;
    // A stopped match is no hit and no undecided line: the walk is ending.
    if (match.outcome != RegexOutcome::Match) return {};
    // The range the library gives is kept inside the bytes it was handed.
    std::size_t start = std::min(static_cast<std::size_t>(std::max(match.position, 0)), size);
    return {start, std::min(static_cast<std::size_t>(std::max(match.length, 0)), size - start)};
  }
  PiecesVerdict ScreenPieces(const char* data, std::size_t size, std::size_t from) const override {
    if (regex_ == nullptr) return {PiecesVerdict::Kind::AskEachPiece, from};
    LinesMatch lines = regex_->MatchLines(data, size, from);
    // A position from the library is kept inside the pieces it was handed.
    std::size_t at = std::clamp(lines.position, from, size);
    switch (lines.outcome) {
      case LinesOutcome::Candidate:
        return {PiecesVerdict::Kind::Candidate, at};
      case LinesOutcome::AskEachLine:
        return {PiecesVerdict::Kind::AskEachPiece, at};
      case LinesOutcome::NoLine:
      case LinesOutcome::Stopped:  // the walk is ending: nothing is undecided
        break;
    }
    return {PiecesVerdict::Kind::NoPiece, size};
  }
  std::size_t NeedleLength() const override { return 0; }
  std::uint64_t UndecidedCount() const override { return undecided_; }

 private:
  RegexRecord* regex_;
  mutable std::uint64_t undecided_ = 0;  // Find is logically const; the walk reads this per file
};

}  // namespace

PiecesVerdict TextMatcher::ScreenPieces(const char*, std::size_t, std::size_t from) const {
  return {PiecesVerdict::Kind::AskEachPiece, from};
}

// Finds nothing, and so matches no piece of any length.
class NothingMatcher : public TextMatcher {
 public:
  NothingMatcher(MatchKind kind, std::size_t needleLength, CodePageKind codePage)
      : TextMatcher(kind, codePage), needleLength_(needleLength) {}
  TextMatch Find(const char*, std::size_t, std::size_t) const override { return {}; }
  PiecesVerdict ScreenPieces(const char*, std::size_t size, std::size_t) const override {
    return {PiecesVerdict::Kind::NoPiece, size};
  }
  std::size_t NeedleLength() const override { return needleLength_; }

 private:
  std::size_t needleLength_;
};

std::size_t NextSearchStart(const char* data, std::size_t size, const TextMatch& match,
                            CodePageKind codePage) {
  if (match.length > 0) return match.start + match.length;
  if (match.start >= size) return size + 1;
  return match.start + CharLengthIn(codePage, data + match.start, size - match.start);
}

std::unique_ptr<TextMatcher> MakeRegexMatcher(RegexRecord* record, CodePageKind codePage) {
  return std::make_unique<RegexMatcher>(record, codePage);
}

std::unique_ptr<TextMatcher> MakeNothingMatcher(MatchKind kind, std::size_t needleLength,
                                                CodePageKind codePage) {
  return std::make_unique<NothingMatcher>(kind, needleLength, codePage);
}

std::unique_ptr<TextMatcher> MakeTextMatcher(MatchKind kind, const std::string& needle,
                                             RegexBinding* regex, CodePageKind codePage) {
  switch (kind) {
    case MatchKind::Plain:
      return std::make_unique<PlainMatcher>(needle, codePage);
    case MatchKind::CaseInsensitive:
      return std::make_unique<CaseInsensitiveMatcher>(needle, codePage);
    case MatchKind::Binary:
      return std::make_unique<BinaryMatcher>(needle, codePage);
    case MatchKind::Regex:
      return MakeRegexMatcher(regex ? regex->Record() : nullptr, codePage);
  }
  return nullptr;
}

}  // namespace talve
