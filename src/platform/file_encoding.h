// The encoding a text file is written in, as the walk decides it from the
// file's own bytes. Matching happens in the file's bytes (UTF-16 through a
// lossless UTF-8 copy); the results show its text in the system code page.
#pragma once

#include <cstdint>

#include "platform/codepage_names.h"

namespace talve {

enum class FileEncoding : std::uint8_t {
  Ascii,    // no byte above 0x7F seen: the same text in every code page here
  System,   // not detected (detection off, binary mode): the system code page
  Utf8,
  Utf8Bom,
  Cp932,
  EucJp,
  Utf16Le,  // with its byte order mark
  Utf16Be,  // with its byte order mark
};

}  // namespace talve
