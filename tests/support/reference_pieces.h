// The text pieces of a file as a reference cuts them, independently of any
// reader's blocks: whole characters, at most 2047 bytes up to and including a
// line feed, characters counted from each piece's start.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "codepage.h"

namespace talve::test {

inline std::vector<std::string> ReferencePieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t end = i;
    while (end < bytes.size() && (end == i || bytes[end - 1] != '\n')) {
      std::size_t next = end + CharLength(bytes.data() + end, bytes.size() - end);
      if (next - i > 2047) break;
      end = next;
    }
    pieces.push_back(bytes.substr(i, end - i));
    i = end;
  }
  return pieces;
}

}  // namespace talve::test
