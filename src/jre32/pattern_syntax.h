// What the readers of a pattern's text (the literal plan and the automaton
// screen) tell apart alike: the bytes of its syntax, and whether it may turn
// ignore-case on.
#pragma once

#include <cstddef>
#include <string_view>

namespace talve::jre32 {

inline bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline bool IsWordByte(unsigned char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_'; }

// A "(?" whose option letters include i turns ignore-case on somewhere;
// taking it as on everywhere only lets more text through.
inline bool MayIgnoreCase(std::string_view pattern) {
  for (std::size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 2)) {
    for (std::size_t i = at + 2; i < pattern.size(); ++i) {
      char c = pattern[i];
      if (c == 'i') return true;
      if (c != 'm' && c != 'x' && c != '-') break;
    }
  }
  return false;
}

}  // namespace talve::jre32
