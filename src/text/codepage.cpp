// Character lengths, lowercasing and substring search in a code page, by
// default the process's.
#include "codepage.h"

#include <langinfo.h>

#include <atomic>
#include <clocale>
#include <cstring>

#include "codepage_tables.h"
#include "utf8.h"

namespace talve {
namespace {

// Measures, cuts, lowercases and searches byte strings whose characters may take several bytes.
// The length rules of each code page meet in LengthIn, and the loops here step by it, so that a
// byte inside a character is not taken for a character of its own. Functions without a code page
// argument read the process-wide kind and pass it on. Multibyte case data comes from CaseTableFor;
// ASCII letters are handled here by arithmetic. Both kinds of lowering keep byte lengths, which
// lets the matching functions compare text and lowered needle at equal offsets.
std::atomic<CodePageKind> g_codePage{CodePageKind::Utf8};

inline unsigned char Byte(const char* text, std::size_t index) {
  return static_cast<unsigned char>(text[index]);
}

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t Utf8Length(const char* text, std::size_t available) {
  // A byte that starts no valid character is one of its own.
  std::size_t length = ValidUtf8Length(reinterpret_cast<const unsigned char*>(text), available);
  return length == 0 ? 1 : length;
}

inline bool IsCp932Lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
inline bool IsCp932Trail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

std::size_t Cp932Length(const char* text, std::size_t available) {
  // The trail byte is checked as well as the lead. In 83 0A the second byte is no trail, so 83
  // counts alone and the line feed stays a character of its own.
  if (available >= 2 && IsCp932Lead(Byte(text, 0)) && IsCp932Trail(Byte(text, 1))) return 2;
  return 1;
}

inline bool IsEucByte(unsigned char byte) { return byte >= 0xA1 && byte <= 0xFE; }

std::size_t EucJpLength(const char* text, std::size_t available) {
  unsigned char lead = Byte(text, 0);
  if (lead < 0x80 || available < 2) return 1;
  unsigned char second = Byte(text, 1);
  // After 8E only A1 to DF completes a character: 8E B1 has length 2, while 8E E0 gives 1 and
  // leaves E0 to be measured next.
  if (lead == 0x8E) return (second >= 0xA1 && second <= 0xDF) ? 2 : 1;
  if (lead == 0x8F) {
    return (available >= 3 && IsEucByte(second) && IsEucByte(Byte(text, 2))) ? 3 : 1;
  }
  return (IsEucByte(lead) && IsEucByte(second)) ? 2 : 1;
}

inline std::size_t LengthIn(CodePageKind kind, const char* text, std::size_t available) {
  // Reads text[0] unconditionally, so the caller must have at least one byte left.
  if (Byte(text, 0) < 0x80) return 1;
  switch (kind) {
    case CodePageKind::Utf8:
      return Utf8Length(text, available);
    case CodePageKind::Cp932:
      return Cp932Length(text, available);
    case CodePageKind::EucJp:
      return EucJpLength(text, available);
    case CodePageKind::SingleByte:
      break;
  }
  return 1;
}

inline char LowerAsciiByte(char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + ('a' - 'A')) : byte;
}

// The lowercase form of the `length`-byte character at `text`: its own bytes
// when it has none. Either way exactly `length` bytes.
inline const char* LoweredCharacter(const CaseTable& table, const char* text, std::size_t length) {
  const unsigned char* lowered = table.Lower(reinterpret_cast<const unsigned char*>(text), length);
  return lowered ? reinterpret_cast<const char*>(lowered) : text;
}

}  // namespace

// Relaxed order is enough because the value stands alone: no other data is published through it.
void SetCodePage(CodePageKind kind) { g_codePage.store(kind, std::memory_order_relaxed); }

CodePageKind CurrentCodePage() { return g_codePage.load(std::memory_order_relaxed); }

CodePageKind CodePageForCharset(std::string_view charset) {
  CodePageKind kind = CodePageNamed(charset);
  // A name such as ISO-8859-1 is SingleByte to CodePageNamed and becomes Utf8 here, so start-up
  // never selects SingleByte.
  return kind == CodePageKind::SingleByte ? CodePageKind::Utf8 : kind;
}

CodePageKind SetLocaleAndCodePage() {
  // Must come before nl_langinfo, which reports the character set of the locale now in force.
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  std::string_view charset = codeset ? codeset : "";
  CodePageKind kind = CodePageForCharset(charset);
  // Asks CodePageNamed again because `kind` has already turned SingleByte into Utf8. `charset`
  // only views the C library's string, which a later setlocale may overwrite, so its last use is
  // before the call below.
  if (CodePageNamed(charset) == CodePageKind::SingleByte) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  SetCodePage(kind);
  return kind;
}

const char* CodePageIconvName(CodePageKind kind) {
  switch (kind) {
    case CodePageKind::Utf8:
      return "UTF-8";
    case CodePageKind::Cp932:
      return "CP932";
    case CodePageKind::EucJp:
      return "EUC-JP";
    case CodePageKind::SingleByte:
      break;
  }
  return "ISO-8859-1";
}

std::size_t CharLengthMultibyte(const char* text, std::size_t available) {
  return LengthIn(CurrentCodePage(), text, available);
}

std::size_t CharLengthIn(CodePageKind kind, const char* text, std::size_t available) {
  return LengthIn(kind, text, available);
}

std::string CutAtCharBoundaryIn(CodePageKind kind, std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t end = 0;
  // Walks from the start because a CP932 trail byte can look like a lead or an ASCII byte, so a
  // boundary cannot be told by looking back from the limit. With 83 41 83 42 and maxBytes 3,
  // `next` is 2, then 4, and the cut falls at 2.
  while (end < text.size()) {
    std::size_t next = end + LengthIn(kind, text.data() + end, text.size() - end);
    if (next > maxBytes) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

std::string CutAtCharBoundary(std::string_view text, std::size_t maxBytes) {
  return CutAtCharBoundaryIn(CurrentCodePage(), text, maxBytes);
}

void LowerMultibyteIn(CodePageKind kind, char* text, std::size_t length) {
  const CaseTable& table = CaseTableFor(kind);
  std::size_t i = 0;
  while (i < length) {
    if (Byte(text, i) < 0x80) {
      text[i] = LowerAsciiByte(text[i]);
      ++i;
      continue;
    }
    std::size_t charLength = LengthIn(kind, text + i, length - i);
    // The case table holds only characters of two to four bytes, so a high byte that counts alone
    // stays unchanged.
    if (charLength > 1) {
      const char* lowered = LoweredCharacter(table, text + i, charLength);
      // LoweredCharacter returns its own argument when there is no lowercase form; the pointer
      // test then saves copying the bytes onto themselves.
      if (lowered != text + i) std::memcpy(text + i, lowered, charLength);
    }
    i += charLength;
  }
}

void LowerMultibyteIn(CodePageKind kind, std::string& text) {
  LowerMultibyteIn(kind, text.data(), text.size());
}

void LowerMultibyte(char* text, std::size_t length) {
  LowerMultibyteIn(CurrentCodePage(), text, length);
}

void LowerMultibyte(std::string& text) { LowerMultibyte(text.data(), text.size()); }

void LowerAsciiIn(CodePageKind kind, char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    if (Byte(text, i) < 0x80) {
      text[i] = LowerAsciiByte(text[i]);
      ++i;
    } else {
      i += LengthIn(kind, text + i, length - i);
    }
  }
}

void LowerAsciiIn(CodePageKind kind, std::string& text) {
  LowerAsciiIn(kind, text.data(), text.size());
}

void LowerAscii(char* text, std::size_t length) { LowerAsciiIn(CurrentCodePage(), text, length); }

void LowerAscii(std::string& text) { LowerAscii(text.data(), text.size()); }

std::size_t FindMultibyteIn(CodePageKind kind, std::string_view haystack, std::string_view needle,
                            std::size_t from) {
  if (from > haystack.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  unsigned char first = static_cast<unsigned char>(needle[0]);
  // Single-byte text has no inner bytes, and in UTF-8 only continuation bytes
  // lie inside characters. Then every raw occurrence can be taken as it is.
  bool rawIsBoundary =
      kind == CodePageKind::SingleByte || (kind == CodePageKind::Utf8 && !IsContinuation(first));
  std::size_t boundary = 0;  // a known character start at or before the candidate
  std::size_t position = from;
  while (true) {
    std::size_t candidate = haystack.find(needle, position);
    if (candidate == std::string_view::npos || rawIsBoundary) return candidate;
    // `boundary` only moves forward and is kept between candidates, so the haystack is walked at
    // most once. In CP932, searching 83 41 41 for 41 first finds offset 1; `boundary` steps from 0
    // to 2, the search resumes there and returns 2.
    while (boundary < candidate) {
      boundary += LengthIn(kind, haystack.data() + boundary, haystack.size() - boundary);
    }
    if (boundary == candidate) return candidate;
    position = boundary;  // the candidate began inside a character; go on after it
  }
}

std::size_t FindMultibyte(std::string_view haystack, std::string_view needle, std::size_t from) {
  return FindMultibyteIn(CurrentCodePage(), haystack, needle, from);
}

bool MatchesLoweredAtIn(CodePageKind kind, const char* text, std::size_t available,
                        std::string_view loweredNeedle) {
  std::size_t needed = loweredNeedle.size();
  // Lowering keeps lengths, so a match covers exactly as many bytes as the needle has.
  if (needed > available) return false;
  const CaseTable& table = CaseTableFor(kind);
  const char* needle = loweredNeedle.data();
  std::size_t i = 0;
  while (i < needed) {
    unsigned char byte = Byte(text, i);
    if (byte < 0x80) {
      if (LowerAsciiByte(static_cast<char>(byte)) != needle[i]) return false;
      ++i;
      continue;
    }
    // Measured against `available`, not `needed`, so that a character reaching past the needle's
    // end shows its full length. CP932 text 83 41 against the needle 83 gives 2, and the match is
    // refused.
    std::size_t charLength = LengthIn(kind, text + i, available - i);
    if (i + charLength > needed) return false;  // the match would end inside a character
    if (charLength == 1) {
      if (text[i] != needle[i]) return false;
    } else {
      const char* lowered = LoweredCharacter(table, text + i, charLength);
      if (std::memcmp(lowered, needle + i, charLength) != 0) return false;
    }
    i += charLength;
  }
  return true;
}

bool MatchesLoweredAt(const char* text, std::size_t available, std::string_view loweredNeedle) {
  return MatchesLoweredAtIn(CurrentCodePage(), text, available, loweredNeedle);
}

bool LowersOnlyFromItselfIn(CodePageKind kind, const char* text, std::size_t length) {
  if (length == 0) return false;
  if (length == 1) {
    // Lowering keeps every length, so only an ASCII capital lowers into a byte.
    unsigned char byte = Byte(text, 0);
    // Setting bit 0x20 folds 'A' to 'Z' onto 'a' to 'z'. '[' (5B) becomes 7B, just past 'z', and
    // bytes from 80 up stay above the range too.
    return !((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
  }
  for (const CaseMapping& mapping : CaseTableFor(kind).Mappings()) {
    if (mapping.length != length) continue;
    // Equal to a lower form, the character also comes from its capital; equal to an upper form, it
    // lowers to something else. Either rules it out.
    if (std::memcmp(mapping.lower, text, length) == 0 ||
        std::memcmp(mapping.upper, text, length) == 0) {
      return false;
    }
  }
  return true;
}

std::array<bool, 256> CandidateFirstBytesIn(CodePageKind kind, unsigned char loweredFirst) {
  std::array<bool, 256> candidates{};
  // A character that lowering leaves alone begins with this very byte.
  candidates[loweredFirst] = true;
  if (loweredFirst >= 'a' && loweredFirst <= 'z') candidates[loweredFirst - ('a' - 'A')] = true;
  for (const CaseMapping& mapping : CaseTableFor(kind).Mappings()) {
    // Capital and lowercase may differ in their first byte: with a UTF-8 pair D0 A0 to D1 80, a
    // `loweredFirst` of D1 must also admit D0.
    if (static_cast<unsigned char>(mapping.lower[0]) == loweredFirst) {
      candidates[static_cast<unsigned char>(mapping.upper[0])] = true;
    }
  }
  return candidates;
}

std::array<bool, 256> CandidateFirstBytes(unsigned char loweredFirst) {
  return CandidateFirstBytesIn(CurrentCodePage(), loweredFirst);
}

}  // namespace talve
