// UTF-8 encoding of one code point, and where UTF-8 text stops being valid.
// Header-only, so that the build-time generator and libjre32, which link
// nothing of the program, use it too.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talve {

// Appends the UTF-8 bytes of `code` (1 to 4; at most U+10FFFF) to `out`.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

inline std::string Utf8Of(char32_t code) {
  std::string out;
  AppendUtf8(out, code);
  return out;
}

// Length (2 to 4) of the character outside ASCII whose valid UTF-8 bytes
// start at text[0], within `available` bytes; 0 when they are none: a byte
// that leads nothing, a sequence cut short, an overlong form, a surrogate or
// a code point past U+10FFFF.
inline std::size_t ValidUtf8Length(const unsigned char* text, std::size_t available) {
  const unsigned char lead = text[0];
  // The second byte's range excludes overlong forms, surrogates and code
  // points past U+10FFFF.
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
    return 0;
  }
  if (available < length || text[1] < low || text[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The offset of the first byte of text[from, length) that starts no valid
// UTF-8 character (see ValidUtf8Length), or `length` when there is none.
// Runs of ASCII are stepped over 16 bytes at a time where SSE2 is there (8
// without), the last ones by a load that overlaps bytes already known to be
// ASCII: matching checks every line it is given, and most are short ASCII.
inline std::size_t FirstInvalidUtf8(const unsigned char* text, std::size_t from,
                                    std::size_t length) {
#if defined(__SSE2__)
  constexpr std::size_t kLanes = 16;
  auto highBits = [text](std::size_t at) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at))));
  };
#else
  constexpr std::size_t kLanes = 8;
  // Only the lowest bit of the mask is used: the first byte that is not ASCII.
  auto highBits = [text](std::size_t at) -> unsigned {
    std::uint64_t word;
    std::memcpy(&word, text + at, sizeof word);
    word &= 0x8080808080808080ull;
    if (word == 0) return 0;
    int first = std::endian::native == std::endian::little ? __builtin_ctzll(word) / 8
                                                           : __builtin_clzll(word) / 8;
    return 1u << first;
  };
#endif
  std::size_t i = from;
  while (i < length) {
    if (length - i >= kLanes) {
      unsigned mask;
      while ((mask = highBits(i)) == 0) {
        i += kLanes;
        if (length - i < kLanes) {
          if (i == length) return length;
          i = length - kLanes;
          mask = highBits(i);
          if (mask == 0) return length;
          break;
        }
      }
      i += static_cast<std::size_t>(__builtin_ctz(mask));
    } else {
      while (i < length && text[i] < 0x80) ++i;
      if (i == length) return length;
    }
    // text[i] is not ASCII: characters outside it until one is.
    do {
      std::size_t character = ValidUtf8Length(text + i, length - i);
      if (character == 0) return i;
      i += character;
    } while (i < length && text[i] >= 0x80);
  }
  return length;
}

}  // namespace talve
