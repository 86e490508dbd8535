// The encoding a text file is written in, as the walk decides it from the
// file's own bytes. Matching happens in the file's bytes (UTF-16 through a
// lossless UTF-8 copy); the results show its text in the system code page.
#pragma once

#include <cstdint>

#include "codepage_names.h"

namespace talve {

enum class FileEncoding : std::uint8_t {
  Ascii,   // no byte above 0x7F seen: the same text in every code page here
  System,  // not detected (detection off, binary mode): the system code page
  Utf8,
  Utf8Bom,
  Cp932,
  EucJp,
  Utf16Le,  // with its byte order mark
  Utf16Be,  // with its byte order mark
};

// The code page a file's bytes are matched in: UTF-16 files are matched
// through their UTF-8 copy, and undecided ones in the system's code page.
constexpr CodePageKind MatchCodePage(FileEncoding encoding, CodePageKind system) {
  switch (encoding) {
    case FileEncoding::Utf8:
    case FileEncoding::Utf8Bom:
    case FileEncoding::Utf16Le:
    case FileEncoding::Utf16Be:
      return CodePageKind::Utf8;
    case FileEncoding::Cp932:
      return CodePageKind::Cp932;
    case FileEncoding::EucJp:
      return CodePageKind::EucJp;
    case FileEncoding::Ascii:
    case FileEncoding::System:
      break;
  }
  return system;
}

// The name the user sees for a file's encoding.
constexpr const char* EncodingName(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::Utf8:
      return "UTF-8";
    case FileEncoding::Utf8Bom:
      return "UTF-8 BOM";
    case FileEncoding::Cp932:
      return "Shift_JIS";
    case FileEncoding::EucJp:
      return "EUC-JP";
    case FileEncoding::Utf16Le:
      return "UTF-16LE";
    case FileEncoding::Utf16Be:
      return "UTF-16BE";
    case FileEncoding::Ascii:
      return "ASCII";
    case FileEncoding::System:
      break;
  }
  return "";
}

// Whether the user is told the encoding of a hit: when its bytes are not in
// the system's code page (a BOM alone changes nothing the user reads).
constexpr bool ShowsEncoding(FileEncoding encoding, CodePageKind system) {
  if (encoding == FileEncoding::Utf16Le || encoding == FileEncoding::Utf16Be) return true;
  return MatchCodePage(encoding, system) != system;
}

}  // namespace talve
