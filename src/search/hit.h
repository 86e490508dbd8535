// One hit as it travels from the searcher to what the user sees: which found
// file and which of its lines, and where in that line's bytes the match lies.
// It holds no text: the piece and the file's name travel beside it while the
// walk hands it on, and only the printer (or the list) turns it into a line.
#pragma once

#include <cstdint>

#include "file_encoding.h"

namespace talve {

enum class HitKind : std::uint8_t { Text, Binary };

struct Hit {
  HitKind kind = HitKind::Text;
  // Text: the encoding the file is read in so far; the piece is in that
  // encoding's code page (MatchCodePage), which may not be the system's.
  FileEncoding encoding = FileEncoding::System;
  std::uint32_t file = 0;  // its entry in the results' foundFiles
  std::uint32_t line = 0;  // text: the piece's number in the file, from 1; binary: 0
  // Text: the first match, in byte offsets into the piece.
  std::uint32_t matchStart = 0;
  std::uint32_t matchLength = 0;
  // Binary: the occurrence's byte offset from the file start.
  std::uint64_t byteOffset = 0;
  // Text: where that match lies in the results line that shows it, in bytes
  // of the line; set by the printer as it makes the line. A length of 0 marks
  // nothing (a binary hit, an empty match, a match cut off the line's end).
  std::uint32_t shownStart = 0;
  std::uint32_t shownLength = 0;

  friend bool operator==(const Hit&, const Hit&) = default;
};

}  // namespace talve
