// Deciding a text file's encoding from its bytes: a byte order mark, pure
// ASCII, UTF-8, Shift_JIS (CP932) or EUC-JP.
#pragma once

#include <cstddef>
#include <string_view>

#include "codepage_names.h"
#include "file_encoding.h"

namespace talve {

// Where a block lies in its file. Only a file's first bytes can hold a byte
// order mark; a later block is looked at only while every block before it was
// found Ascii, so it starts on a character boundary or inside the character
// that the block before ended in.
enum class BlockPlace { FileStart, AfterAscii };

// The encoding of the file that `block` was read from.
//
// 1. At FileStart a byte order mark decides: EF BB BF Utf8Bom, FF FE Utf16Le,
//    FE FF Utf16Be.
// 2. No byte above 0x7F: Ascii, and the caller looks again at the next block.
//    So too when such bytes are only in the last three and more of the file
//    follows: a character cut there tells nothing yet.
// 3. Otherwise the block is tallied in UTF-8, CP932 and EUC-JP from its first
//    byte above 0x7F on: `valid` counts whole characters with a byte above
//    0x7F, `invalid` counts the bytes above 0x7F that begin no character (each
//    stepped over alone) and the bytes 00 to 07, which no text holds but
//    binary data does. A character cut off by the end of the block is
//    neither, unless `endOfFile`. A CP932 character whose second byte is
//    ASCII counts as an invalid byte (its lead) when ASCII bytes stand on
//    both sides of it: among ASCII text it is as likely a single-byte code
//    page's letter before an ASCII one, and in Japanese text such characters
//    stand beside others. At AfterAscii, a block that begins above 0x7F may
//    begin inside a character: up to three invalid bytes before its first
//    ASCII byte do not count.
//    A tally ends after kEvidenceCharacters characters and invalid bytes
//    (the rest of the block is not read: a file costs the same whatever its
//    size), or earlier once the outcome below can no longer change.
// 4. A code page fits when it has valid characters and at most one invalid
//    byte for every kValidPerInvalid valid characters. So a few stray bytes
//    among many valid sequences leave a file in its code page.
// 5. UTF-8 when it fits: text in the other two almost never forms its
//    sequences.
// 6. Else of CP932 and EUC-JP the one that fits; when both do and only one
//    has no invalid byte, that one; else the one whose characters look more
//    like Japanese text (kana score highest, then JIS level-1 kanji, then
//    other characters; half-width katakana, JIS X 0212 and user-defined
//    characters score nothing; each invalid byte costs as much as a kana).
//    Equal scores: the system code page if it is one of the two, else Cp932.
// 7. Nothing fits (binary data, text in a single-byte code page, or no whole
//    character to go by): SystemEncoding(system), which is System under a
//    single-byte code page.
FileEncoding DetectEncoding(std::string_view block, CodePageKind system, bool endOfFile,
                            BlockPlace place = BlockPlace::FileStart);

// Enough characters to tell the code pages apart, few enough that detection
// costs a small part of searching even a small file.
inline constexpr std::size_t kEvidenceCharacters = 128;
// The stray bytes a code page tolerates: one for this many valid characters.
inline constexpr std::size_t kValidPerInvalid = 8;

// The FileEncoding of the system code page's own bytes: Utf8, Cp932, EucJp,
// or System for a single-byte code page.
FileEncoding SystemEncoding(CodePageKind system);

// Length in bytes of the encoding's byte order mark: 3 for Utf8Bom, 2 for
// UTF-16, else 0. The walk matches the text after it.
std::size_t BomLength(FileEncoding encoding);

inline bool IsUtf16(FileEncoding encoding) {
  return encoding == FileEncoding::Utf16Le || encoding == FileEncoding::Utf16Be;
}

// Offset of the first byte above 0x7F in `text`, or text.size() when there is
// none. Reads 128 bytes at a time in vector registers.
std::size_t FirstNonAscii(std::string_view text);

}  // namespace talve
