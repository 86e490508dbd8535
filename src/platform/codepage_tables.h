// Case-mapping tables of the multibyte code pages (private to the platform layer).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/codepage.h"

namespace talve {

// One capital letter and its lowercase form, both `length` bytes long.
struct CaseMapping {
  unsigned char upper[4];
  unsigned char lower[4];
  std::uint8_t length;
};

struct CaseTable {
  // Two-byte characters: (lead << 8 | trail) -> lowered pair; identity where none.
  std::uint16_t lower2[65536];
  // Three-byte characters: those that begin with the two bytes of `lower3Prefix`
  // (0 for none) map their third byte through lower3Tail to new second and third
  // bytes; 0 means unchanged.
  std::uint16_t lower3Prefix;
  std::uint16_t lower3Tail[256];
};

// The multibyte capitals of a code page (ASCII not included).
const std::vector<CaseMapping>& CaseMappingsFor(CodePageKind kind);
// Lookup tables built from CaseMappingsFor, once per code page.
const CaseTable& CaseTableFor(CodePageKind kind);

}  // namespace talve
