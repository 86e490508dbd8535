// Conversion of file texts between encodings: UTF-16 files to and from their
// UTF-8 copy, results lines into the system code page, and search strings
// into a file's code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codepage_names.h"

namespace talve {

// The UTF-8 form of UTF-16 text (the bytes after the byte order mark), every
// code point kept, NUL and U+FEFF included. None for an odd number of bytes or
// a surrogate without its partner: such a file is not UTF-16 text.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// The UTF-16 form of valid UTF-8 text, without a byte order mark: for any
// valid UTF-16 text, Utf8ToUtf16(*Utf16ToUtf8(text)) gives back its bytes.
// An invalid UTF-8 sequence (a caller's error) becomes U+FFFD.
std::string Utf8ToUtf16(std::string_view utf8, bool bigEndian);

// `text` in code page `from` as code page `to` shows it, for a results line.
// A byte or character that does not convert becomes U+FFFD when `to` is UTF-8,
// else '?', and the text after it still converts. The same code page: `text`
// as it is.
std::string ConvertForDisplay(std::string_view text, CodePageKind from, CodePageKind to);

struct ExactConversion {
  bool ok = false;
  std::string text;         // the converted text when ok, else empty
  std::string unencodable;  // on failure: the first character that failed, in `from`
};

// `text` in code page `from` converted into `to` with nothing substituted, for
// a search string or a replacement that must match a file's bytes. Fails at a
// character that `to` cannot hold (an emoji in CP932) or at bytes that are no
// character of `from`; `unencodable` then holds those bytes (one character,
// or the one byte that begins none). The same code page: ok, unchanged.
//
// A character has one form in `to`, even where `to` has more than one code for
// it: CP932 holds ∵ as both 81E6 and 879A (its NEC and IBM rows), and iconv
// gives 81E6, so a search string finds only that form. Some characters also
// map one way only: ¥ (U+00A5) becomes 5C and 〜 (U+301C) becomes 8160 in CP932.
ExactConversion ConvertExactly(std::string_view text, CodePageKind from, CodePageKind to);

}  // namespace talve
