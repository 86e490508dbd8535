// The system's code page and the multibyte-aware text functions that work in it.
// All byte texts of the core are in this code page; the UI converts at its edge.
// Each text function has an ...In variant that works in a code page given to
// it (a file's own), and the plain one works in CurrentCodePage().
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "codepage_names.h"

namespace talve {

// The process-wide code page. Start-up sets it from the locale; tests set it
// explicitly. Not meant to change while a job runs.
void SetCodePage(CodePageKind kind);
CodePageKind CurrentCodePage();
// The code page for a locale's character set: CP932 or EUC-JP for their names
// (CodePageNamed), and UTF-8 for UTF-8 and for every set that cannot hold the
// program's Japanese texts (ASCII, single-byte sets).
CodePageKind CodePageForCharset(std::string_view charset);
// Start-up: sets the locale from the environment and the code page from its
// character set. A locale that is not installed leaves the C locale, and so
// UTF-8. Where the code page is UTF-8 but the locale's set is not, LC_CTYPE
// becomes C.UTF-8, so that the C library's character functions agree.
CodePageKind SetLocaleAndCodePage();
// iconv name of the code page ("UTF-8", "CP932", "EUC-JP", "ISO-8859-1").
const char* CodePageIconvName(CodePageKind kind);

// Length in bytes (1 to 4) of the character that starts at text[0], never more
// than `available` (which must be at least 1). A byte that does not start a
// valid character counts as a character of one byte. An ASCII byte is a whole
// character in every code page here, so that case is inline (the search steps
// through lines character by character).
std::size_t CharLengthMultibyte(const char* text, std::size_t available);  // text[0] >= 0x80
inline std::size_t CharLength(const char* text, std::size_t available) {
  return static_cast<unsigned char>(text[0]) < 0x80 ? 1 : CharLengthMultibyte(text, available);
}
// The same in a given code page rather than the process's.
std::size_t CharLengthIn(CodePageKind kind, const char* text, std::size_t available);

// The longest start of `text` of at most `maxBytes` bytes that does not end
// inside a character of the code page.
std::string CutAtCharBoundary(std::string_view text, std::size_t maxBytes);
std::string CutAtCharBoundaryIn(CodePageKind kind, std::string_view text, std::size_t maxBytes);

// Multibyte-aware lowercasing in place: ASCII letters and every multibyte
// letter whose lowercase form has the same length in bytes in the code page
// (accented and extended Latin, Greek, Cyrillic, Armenian, full-width Latin,
// Roman numerals, the JIS X 0212 letters of EUC-JP, ...), as the C library's
// case data has them. Never changes the length in bytes, never splits a
// character.
void LowerMultibyte(char* text, std::size_t length);
void LowerMultibyte(std::string& text);
void LowerMultibyteIn(CodePageKind kind, char* text, std::size_t length);
void LowerMultibyteIn(CodePageKind kind, std::string& text);

// Lowercases the single-byte letters 'A' to 'Z' only. Multibyte characters are
// stepped over whole: in CP932 a second byte may be a letter's byte (ア is 83 41)
// and belongs to its character.
void LowerAscii(char* text, std::size_t length);
void LowerAscii(std::string& text);
void LowerAsciiIn(CodePageKind kind, char* text, std::size_t length);
void LowerAsciiIn(CodePageKind kind, std::string& text);

// First occurrence of `needle` in `haystack` at or after byte offset `from`
// that starts on a character boundary, characters counted from haystack[0].
// npos when there is none; an empty needle is found at `from`.
std::size_t FindMultibyte(std::string_view haystack, std::string_view needle, std::size_t from = 0);
std::size_t FindMultibyteIn(CodePageKind kind, std::string_view haystack, std::string_view needle,
                            std::size_t from = 0);

// Case-folded compare for the fast search: true when the characters at `text`
// (which must start a character) lowercase to exactly `loweredNeedle` (already
// lowercased), ending on a character boundary. Reads at most `available` bytes;
// allocates nothing.
bool MatchesLoweredAt(const char* text, std::size_t available, std::string_view loweredNeedle);
bool MatchesLoweredAtIn(CodePageKind kind, const char* text, std::size_t available,
                        std::string_view loweredNeedle);

// Whether the `length` bytes at `text`, one whole character, are the only
// character that lowercases into them: a text holds them exactly where its
// lowercase form does. True for ASCII other than letters, and for kana and
// kanji; false for a letter of either case.
bool LowersOnlyFromItselfIn(CodePageKind kind, const char* text, std::size_t length);

// The bytes that may begin a character whose lowercase form begins with the
// byte `loweredFirst`: the candidate first bytes for a case-insensitive search.
// It may hold a few bytes too many (MatchesLoweredAt decides), never too few.
std::array<bool, 256> CandidateFirstBytes(unsigned char loweredFirst);
std::array<bool, 256> CandidateFirstBytesIn(CodePageKind kind, unsigned char loweredFirst);

// Conversion at the UI's edge. Bytes that do not convert become U+FFFD.
std::string CodePageToUtf8(std::string_view bytes);
// Characters that the code page cannot hold become '?'.
std::string Utf8ToCodePage(std::string_view utf8);

}  // namespace talve
