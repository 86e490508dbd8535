// Encoding detection: byte order marks, an ASCII scan a word at a time, and
// tallies of valid and invalid characters in each multibyte code page.
#include "platform/encoding_detect.h"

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

// What a code page makes of the bytes at a position: a whole character of
// `length` bytes, no character, or a start cut off by the end of the bytes.
constexpr int kInvalid = 0;
constexpr int kCut = -1;

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The UTF-8 character at `text` (text[0] >= 0x80). Overlong forms, surrogates
// and code points past U+10FFFF are invalid.
int Utf8CharAt(const unsigned char* text, std::size_t available) {
  unsigned char lead = text[0];
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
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

inline bool IsCp932Lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
inline bool IsCp932Trail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}
inline bool IsHalfWidthKatakana(unsigned char byte) { return byte >= 0xA1 && byte <= 0xDF; }

int Cp932CharAt(const unsigned char* text, std::size_t available) {
  if (IsHalfWidthKatakana(text[0])) return 1;
  if (!IsCp932Lead(text[0])) return kInvalid;
  if (available < 2) return kCut;
  return IsCp932Trail(text[1]) ? 2 : kInvalid;
}

inline bool IsEucByte(unsigned char byte) { return byte >= 0xA1 && byte <= 0xFE; }

int EucJpCharAt(const unsigned char* text, std::size_t available) {
  unsigned char lead = text[0];
  if (lead != 0x8E && lead != 0x8F && !IsEucByte(lead)) return kInvalid;
  if (available < 2) return kCut;
  if (lead == 0x8E) return IsHalfWidthKatakana(text[1]) ? 2 : kInvalid;
  if (!IsEucByte(text[1])) return kInvalid;
  if (lead != 0x8F) return 2;
  if (available < 3) return kCut;
  return IsEucByte(text[2]) ? 3 : kInvalid;
}

// How much a character looks like Japanese text.
constexpr int kKanaScore = 3;
constexpr int kKanjiScore = 2;
constexpr int kOtherScore = 1;

int Cp932Score(const unsigned char* text, int length) {
  if (length == 1) return 0;  // half-width katakana: rare in real text
  unsigned code = text[0] << 8 | text[1];
  if (code >= 0x829F && code <= 0x82F1) return kKanaScore;  // hiragana
  if (code >= 0x8340 && code <= 0x8396) return kKanaScore;  // katakana
  if (code >= 0x889F && code <= 0x9872) return kKanjiScore;
  if (text[0] >= 0xF0 && text[0] <= 0xF9) return 0;  // user-defined
  return kOtherScore;
}

int EucJpScore(const unsigned char* text, int length) {
  if (length != 2 || text[0] == 0x8E) return 0;  // JIS X 0212, half-width katakana
  unsigned code = text[0] << 8 | text[1];
  if (text[0] == 0xA4 || text[0] == 0xA5) return kKanaScore;  // hiragana, katakana
  if (code >= 0xB0A1 && code <= 0xCFD3) return kKanjiScore;
  if (text[0] >= 0xF5) return 0;  // user-defined
  return kOtherScore;
}

int NoScore(const unsigned char*, int) { return 0; }

struct Tally {
  std::size_t valid = 0;
  std::size_t invalid = 0;
  long score = 0;
  std::size_t end = 0;  // where the tally stopped

  bool Fits() const { return valid > 0 && invalid * kValidPerInvalid <= valid; }
  long Likelihood() const { return score - kKanaScore * static_cast<long>(invalid); }
};

// Steps over the ASCII bytes at `position`, a word at a time where it can.
inline std::size_t SkipAscii(const unsigned char* bytes, std::size_t position, std::size_t size) {
  while (position + 8 <= size && (Word(bytes + position) & kHighBits) == 0) position += 8;
  while (position < size && bytes[position] < 0x80) ++position;
  return position;
}

// Tallies bytes[from, size) in one code page, stopping after `budget`
// characters or invalid bytes. `cutCounts`: a character cut off at `size` is
// an invalid byte, as at the end of a file.
constexpr std::size_t kWholeSample = SIZE_MAX;

template <typename CharAt, typename Score>
Tally TallyIn(const unsigned char* bytes, std::size_t from, std::size_t size, bool cutCounts,
              std::size_t budget, CharAt charAt, Score score) {
  Tally tally;
  std::size_t i = from;
  while (i < size && tally.valid + tally.invalid < budget) {
    if (bytes[i] < 0x80) {
      i = SkipAscii(bytes, i, size);
      continue;
    }
    int length = charAt(bytes + i, size - i);
    if (length == kCut && !cutCounts) {
      i = size;
      break;
    }
    if (length <= 0) {
      ++tally.invalid;
      ++i;
      continue;
    }
    ++tally.valid;
    tally.score += score(bytes + i, length);
    i += static_cast<std::size_t>(length);
  }
  tally.end = i;
  return tally;
}

std::optional<FileEncoding> ByteOrderMark(std::string_view block) {
  if (block.starts_with("\xEF\xBB\xBF")) return FileEncoding::Utf8Bom;
  if (block.starts_with("\xFF\xFE")) return FileEncoding::Utf16Le;
  if (block.starts_with("\xFE\xFF")) return FileEncoding::Utf16Be;
  return std::nullopt;
}

FileEncoding MoreLikely(const Tally& cp932, const Tally& eucJp, CodePageKind system) {
  if (cp932.Fits() != eucJp.Fits()) return cp932.Fits() ? FileEncoding::Cp932 : FileEncoding::EucJp;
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
  // Four words per step leave the loop one test on their union, which the
  // compiler keeps in vector registers.
  for (; i + 32 <= size; i += 32) {
    std::uint64_t any =
        Word(bytes + i) | Word(bytes + i + 8) | Word(bytes + i + 16) | Word(bytes + i + 24);
    if (any & kHighBits) break;
  }
  return SkipAscii(bytes, i, size);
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
  Tally utf8 = TallyIn(bytes, first, block.size(), endOfFile, kEvidenceCharacters, Utf8CharAt,
                       NoScore);
  if (utf8.Fits()) return FileEncoding::Utf8;
  // The other two tally the same bytes; a character cut at the end of that
  // sample is an error only at the end of the file.
  std::size_t end = utf8.end;
  bool cutCounts = endOfFile && end == block.size();
  Tally cp932 = TallyIn(bytes, first, end, cutCounts, kWholeSample, Cp932CharAt, Cp932Score);
  Tally eucJp = TallyIn(bytes, first, end, cutCounts, kWholeSample, EucJpCharAt, EucJpScore);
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
