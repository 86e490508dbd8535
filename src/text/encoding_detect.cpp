// Encoding detection: byte order marks, an ASCII scan in vector registers, and
// tallies of valid and invalid characters in each multibyte code page.
#include "encoding_detect.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace talve {
namespace {

constexpr std::size_t kLongestCharacter = 4;  // in bytes, in every code page here
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t Word(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

using Lanes = std::uint64_t __attribute__((vector_size(16)));

inline Lanes LanesAt(const unsigned char* bytes) {
  Lanes lanes;
  std::memcpy(&lanes, bytes, sizeof lanes);
  return lanes;
}

// What a code page makes of the bytes at a position: a whole character of
// `length` bytes, no character, or a start cut off by the end of the bytes.
constexpr int kInvalid = 0;
constexpr int kCut = -1;

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The UTF-8 character at `text` (text[0] >= 0x80). Overlong forms, surrogates
// and code points past U+10FFFF are invalid.
inline int Utf8CharAt(const unsigned char* text, std::size_t available) {
  unsigned char lead = text[0];
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length;
  if (lead >= 0xE0 && lead <= 0xEF) {  // first: the kana and kanji
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kInvalid;
  }
  std::size_t present = available < length ? available : length;
  if (present >= 2 && (text[1] < low || text[1] > high)) return kInvalid;
  for (std::size_t i = 2; i < present; ++i) {
    if (!IsContinuation(text[i])) return kInvalid;
  }
  return present < length ? kCut : static_cast<int>(length);
}

// Byte classes of the two double-byte code pages, looked up rather than
// compared: which class a byte of Japanese text falls in cannot be predicted.
enum : std::uint8_t { kCp932Lead = 1, kCp932Trail = 2, kHalfWidth = 4, kEucByte = 8 };

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::uint8_t bits = 0;
    if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) bits |= kCp932Lead;
    if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC)) bits |= kCp932Trail;
    if (byte >= 0xA1 && byte <= 0xDF) bits |= kHalfWidth;
    if (byte >= 0xA1 && byte <= 0xFE) bits |= kEucByte;
    classes[byte] = bits;
  }
  return classes;
}();

inline bool Has(unsigned char byte, std::uint8_t bits) { return (kByteClasses[byte] & bits) != 0; }

inline int Cp932CharAt(const unsigned char* text, std::size_t available) {
  if (Has(text[0], kHalfWidth)) return 1;
  if (!Has(text[0], kCp932Lead)) return kInvalid;
  if (available < 2) return kCut;
  return Has(text[1], kCp932Trail) ? 2 : kInvalid;
}

inline int EucJpCharAt(const unsigned char* text, std::size_t available) {
  unsigned char lead = text[0];
  if (lead != 0x8E && lead != 0x8F && !Has(lead, kEucByte)) return kInvalid;
  if (available < 2) return kCut;
  if (lead == 0x8E) return Has(text[1], kHalfWidth) ? 2 : kInvalid;
  if (!Has(text[1], kEucByte)) return kInvalid;
  if (lead != 0x8F) return 2;
  if (available < 3) return kCut;
  return Has(text[2], kEucByte) ? 3 : kInvalid;
}

// How much a character looks like Japanese text.
constexpr int kKanaScore = 3;
constexpr int kKanjiScore = 2;
constexpr int kOtherScore = 1;

// Whether low <= value <= high, in one compare.
constexpr bool InRange(unsigned value, unsigned low, unsigned high) {
  return value - low <= high - low;
}

// Without branches, as which range a character falls in cannot be predicted
// either. The ranges do not overlap. Both read two bytes, even of a one-byte
// character.
inline int Cp932Score(const unsigned char* text, int length) {
  unsigned code = text[0] << 8 | text[1];
  int kana = InRange(code, 0x829F, 0x82F1) | InRange(code, 0x8340, 0x8396);
  int kanji = InRange(code, 0x889F, 0x9872);
  int userDefined = InRange(text[0], 0xF0, 0xF9);
  int score = kOtherScore + (kKanaScore - kOtherScore) * kana +
              (kKanjiScore - kOtherScore) * kanji - kOtherScore * userDefined;
  return (length == 2) * score;  // half-width katakana: rare in real text
}

inline int EucJpScore(const unsigned char* text, int length) {
  unsigned code = text[0] << 8 | text[1];
  int kana = InRange(text[0], 0xA4, 0xA5);  // hiragana, katakana
  int kanji = InRange(code, 0xB0A1, 0xCFD3);
  int none = (text[0] == 0x8E) | (text[0] >= 0xF5);  // half-width katakana, user-defined
  int score = kOtherScore + (kKanaScore - kOtherScore) * kana +
              (kKanjiScore - kOtherScore) * kanji - kOtherScore * none;
  return (length == 2) * score;  // JIS X 0212 scores nothing
}

// The three code pages as the tally sees them. IsUsual tests for the usual
// character of Japanese text in the code page (kUsualLength bytes, at least
// kLongestCharacter at hand) with one branch, so that where the text is in
// that code page the next position is predicted rather than waited for.
struct Utf8Reading {
  static int CharAt(const unsigned char* text, std::size_t available) {
    return Utf8CharAt(text, available);
  }
  static constexpr std::size_t kUsualLength = 3;  // kana and kanji
  static bool IsUsual(const unsigned char* text) {
    std::uint32_t bytes = text[0] | text[1] << 8 | text[2] << 16;
    return (bytes & 0xC0C0F0) == 0x8080E0 && (text[0] != 0xE0 || text[1] >= 0xA0) &&
           (text[0] != 0xED || text[1] < 0xA0);
  }
  static int Score(const unsigned char*, int) { return 0; }
  static constexpr bool kAsciiSecondBytes = false;
};
struct Cp932Reading {
  static int CharAt(const unsigned char* text, std::size_t available) {
    return Cp932CharAt(text, available);
  }
  static constexpr std::size_t kUsualLength = 2;
  static bool IsUsual(const unsigned char* text) {
    return Has(text[0], kCp932Lead) & Has(text[1], kCp932Trail);
  }
  static int Score(const unsigned char* text, int length) { return Cp932Score(text, length); }
  static constexpr bool kAsciiSecondBytes = true;
};
struct EucJpReading {
  static int CharAt(const unsigned char* text, std::size_t available) {
    return EucJpCharAt(text, available);
  }
  static constexpr std::size_t kUsualLength = 2;
  static bool IsUsual(const unsigned char* text) {
    return Has(text[0], kEucByte) & Has(text[1], kEucByte);
  }
  static int Score(const unsigned char* text, int length) { return EucJpScore(text, length); }
  static constexpr bool kAsciiSecondBytes = false;
};

struct Tally {
  std::size_t valid = 0;
  std::size_t invalid = 0;
  long score = 0;
  bool behind = false;  // ended as it could no longer be likelier than its rival

  bool Fits() const { return valid > 0 && invalid * kValidPerInvalid <= valid; }
  long Likelihood() const { return score - kKanaScore * static_cast<long>(invalid); }
};

// Whether `tally`, with `toCome` characters still to read, can still be
// likelier than `rival`, which fits: a reading without invalid bytes is
// likelier than one with them whatever their scores (JIS X 0212 scores
// nothing), else the likelihood decides, each character to come scoring at
// most a kana.
bool CanStillBeat(const Tally& tally, std::size_t toCome, const Tally& rival) {
  if (rival.invalid == 0 && tally.invalid > 0) return false;
  if (rival.invalid > 0 && tally.invalid == 0) return true;
  return tally.Likelihood() + kKanaScore * static_cast<long>(toCome) >= rival.Likelihood();
}

// A double-byte character whose second byte is ASCII, alone between ASCII
// bytes, is no evidence: it is as likely an accented letter of a single-byte
// code page before an ASCII one (Latin-1 "ço" reads E7 6F). In Japanese text
// such characters stand beside others. `runEnd`: where the last valid
// character above 0x7F ended. None when the byte after it is still to come.
inline std::optional<bool> StandsAlone(const unsigned char* bytes, std::size_t at, std::size_t size,
                                       std::size_t runEnd, bool cutCounts) {
  if (runEnd == at) return false;
  if (at + 2 < size) return !Has(bytes[at + 2], kCp932Lead | kHalfWidth);
  if (!cutCounts) return std::nullopt;
  return true;
}

// A double-byte character that an accented Latin-1 letter and the ASCII
// letter after it also read as: a lead byte that is a Latin-1 letter (0xE0
// and above), an ASCII second byte ("Fr\xE9" "d\xE9" "ric" reads two).
inline bool ReadsAsLatinLetters(const unsigned char* text) {
  return text[0] >= 0xE0 && text[1] < 0x80;
}

// Bytes 00 to 07 are no text in any code page here, but are frequent in
// binary and compressed data.
constexpr unsigned char kFirstTextByte = 0x08;

// Whether a word of ASCII bytes holds one below kFirstTextByte (exact for
// the first such byte; borrows only run on past it).
inline bool HoldsControl(std::uint64_t word) {
  constexpr std::uint64_t kEach = 0x0101010101010101ULL;
  return ((word - kEach * kFirstTextByte) & ~word & kHighBits) != 0;
}

// Steps over the ASCII bytes at `position`, a word at a time where it can,
// and counts their bytes below kFirstTextByte into `controls`.
inline std::size_t SkipAscii(const unsigned char* bytes, std::size_t position, std::size_t size,
                             std::size_t& controls) {
  while (position + 8 <= size) {
    std::uint64_t word = Word(bytes + position);
    if (word & kHighBits) break;
    if (HoldsControl(word)) [[unlikely]] {
      for (std::size_t k = 0; k < 8; ++k) controls += bytes[position + k] < kFirstTextByte;
    }
    position += 8;
  }
  for (; position < size && bytes[position] < 0x80; ++position) {
    controls += bytes[position] < kFirstTextByte;
  }
  return position;
}

// Tallies bytes[from, size) in one code page, at most kEvidenceCharacters
// characters and invalid bytes, and only while the code page can still fit in
// them and, given a `rival` that fits, still reach its likelihood (each
// character to come scoring at most a kana). `cutCounts`: a character cut off
// at `size` is an invalid byte, as at the end of a file. `outOfStepUntil`:
// the bytes before it may begin inside a character, and read out of step up
// to the next ASCII byte; the few invalid bytes such a cut makes there do
// not count.
template <typename Reading>
Tally TallyIn(const unsigned char* bytes, std::size_t from, std::size_t size, bool cutCounts,
              std::size_t outOfStepUntil, const Tally* rival = nullptr) {
  constexpr std::size_t kMostInvalid = kEvidenceCharacters / (kValidPerInvalid + 1);
  if (rival && !rival->Fits()) rival = nullptr;
  Tally tally;
  std::size_t i = from;
  std::size_t runEnd = SIZE_MAX;  // no character above 0x7F before `from`
  // Valid double-byte characters that ReadsAsLatinLetters, and the others.
  std::size_t latinLike = 0, telling = 0;
  std::size_t forgiven = 0;
  while (i < size && tally.valid + tally.invalid < kEvidenceCharacters &&
         tally.invalid <= kMostInvalid) {
    std::size_t toCome = std::min(kEvidenceCharacters - tally.valid - tally.invalid, size - i);
    if (rival && !CanStillBeat(tally, toCome, *rival)) {
      tally.behind = true;
      break;
    }
    if (bytes[i] < 0x80) {
      i = SkipAscii(bytes, i, size, tally.invalid);
      continue;
    }
    if (size - i >= kLongestCharacter && Reading::IsUsual(bytes + i) &&
        (!Reading::kAsciiSecondBytes || bytes[i + 1] >= 0x80 ||
         !*StandsAlone(bytes, i, size, runEnd, cutCounts))) [[likely]] {
      ++tally.valid;
      tally.score += Reading::Score(bytes + i, Reading::kUsualLength);
      if constexpr (Reading::kAsciiSecondBytes) {
        (ReadsAsLatinLetters(bytes + i) ? latinLike : telling) += 1;
      }
      i += Reading::kUsualLength;
      if constexpr (Reading::kAsciiSecondBytes) runEnd = i;
      continue;
    }
    int length = Reading::CharAt(bytes + i, size - i);
    if (length == kCut && !cutCounts) break;
    if (Reading::kAsciiSecondBytes && length == 2 && bytes[i + 1] < 0x80) {
      std::optional<bool> alone = StandsAlone(bytes, i, size, runEnd, cutCounts);
      if (!alone) break;
      if (*alone) length = kInvalid;  // its lead byte stepped over, the ASCII byte kept
    }
    if (length <= 0) {
      if (i < outOfStepUntil && forgiven < kLongestCharacter - 1) {
        ++forgiven;
      } else {
        ++tally.invalid;
      }
      ++i;
      continue;
    }
    ++tally.valid;
    // A score reads two bytes; a last byte alone is a single-byte character.
    if (size - i >= 2) tally.score += Reading::Score(bytes + i, length);
    if constexpr (Reading::kAsciiSecondBytes) {
      if (length == 2) (ReadsAsLatinLetters(bytes + i) ? latinLike : telling) += 1;
    }
    i += static_cast<std::size_t>(length);
    if constexpr (Reading::kAsciiSecondBytes) runEnd = i;
  }
  // Accented letters before ASCII ones make runs of their own that stand
  // beside each other: they are evidence only among at least as many
  // double-byte characters that no Latin-1 text makes (kana, kanji, a second
  // byte above 0x7F; half-width katakana are Latin-1 capitals too), and else
  // count as bytes that begin no character.
  if (latinLike > telling) {
    tally.valid -= latinLike;
    tally.invalid += latinLike;
  }
  return tally;
}

std::optional<FileEncoding> ByteOrderMark(std::string_view block) {
  if (block.starts_with("\xEF\xBB\xBF")) return FileEncoding::Utf8Bom;
  if (block.starts_with("\xFF\xFE")) return FileEncoding::Utf16Le;
  if (block.starts_with("\xFE\xFF")) return FileEncoding::Utf16Be;
  return std::nullopt;
}

FileEncoding MoreLikely(const Tally& cp932, const Tally& eucJp, CodePageKind system) {
  if (cp932.behind) return FileEncoding::EucJp;
  if (cp932.Fits() != eucJp.Fits()) return cp932.Fits() ? FileEncoding::Cp932 : FileEncoding::EucJp;
  if ((cp932.invalid == 0) != (eucJp.invalid == 0)) {
    return cp932.invalid == 0 ? FileEncoding::Cp932 : FileEncoding::EucJp;
  }
  if (cp932.Likelihood() != eucJp.Likelihood()) {
    return cp932.Likelihood() > eucJp.Likelihood() ? FileEncoding::Cp932 : FileEncoding::EucJp;
  }
  return system == CodePageKind::EucJp ? FileEncoding::EucJp : FileEncoding::Cp932;
}

}  // namespace

std::size_t FirstNonAscii(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  std::size_t i = 0;
  // 128 bytes per step in vector registers (SSE2 or NEON, which every build
  // target has), their union tested once.
  for (; i + 128 <= size; i += 128) {
    Lanes any = LanesAt(bytes + i);
    for (std::size_t k = 16; k < 128; k += 16) any |= LanesAt(bytes + i + k);
    if ((any[0] | any[1]) & kHighBits) break;
  }
  while (i + 8 <= size && (Word(bytes + i) & kHighBits) == 0) i += 8;
  while (i < size && bytes[i] < 0x80) ++i;
  return i;
}

FileEncoding DetectEncoding(std::string_view block, CodePageKind system, bool endOfFile,
                            BlockPlace place) {
  if (place == BlockPlace::FileStart) {
    if (std::optional<FileEncoding> marked = ByteOrderMark(block)) return *marked;
  }
  std::size_t first = FirstNonAscii(block);
  if (first == block.size()) return FileEncoding::Ascii;
  if (!endOfFile && block.size() - first < kLongestCharacter) return FileEncoding::Ascii;

  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
  std::size_t size = block.size();
  // A block after ASCII ones that begins above 0x7F may begin inside the
  // character the block before ended in; no tally gets past this many bytes
  // above 0x7F.
  std::size_t outOfStepUntil = 0;
  if (place == BlockPlace::AfterAscii && first == 0) {
    std::size_t reach = std::min(size, kEvidenceCharacters * kLongestCharacter);
    while (outOfStepUntil < reach && bytes[outOfStepUntil] >= 0x80) ++outOfStepUntil;
  }
  Tally utf8 = TallyIn<Utf8Reading>(bytes, first, size, endOfFile, outOfStepUntil);
  if (utf8.Fits()) return FileEncoding::Utf8;
  Tally eucJp = TallyIn<EucJpReading>(bytes, first, size, endOfFile, outOfStepUntil);
  // EUC-JP text is mostly valid CP932 too, but with a low score: that tally
  // ends as soon as it cannot catch up.
  Tally cp932 = TallyIn<Cp932Reading>(bytes, first, size, endOfFile, outOfStepUntil, &eucJp);
  if (!cp932.Fits() && !eucJp.Fits()) return SystemEncoding(system);
  return MoreLikely(cp932, eucJp, system);
}

FileEncoding SystemEncoding(CodePageKind system) {
  switch (system) {
    case CodePageKind::Utf8:
      return FileEncoding::Utf8;
    case CodePageKind::Cp932:
      return FileEncoding::Cp932;
    case CodePageKind::EucJp:
      return FileEncoding::EucJp;
    case CodePageKind::SingleByte:
      break;
  }
  return FileEncoding::System;
}

std::size_t BomLength(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::Utf8Bom:
      return 3;
    case FileEncoding::Utf16Le:
    case FileEncoding::Utf16Be:
      return 2;
    default:
      return 0;
  }
}

}  // namespace talve
