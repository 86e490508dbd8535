// Case-mapping tables of the multibyte code pages (private to the platform layer).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codepage.h"

namespace talve {

// One capital letter and its lowercase form, both `length` bytes long.
struct CaseMapping {
  unsigned char upper[4];
  unsigned char lower[4];
  std::uint8_t length;
};

// The capitals of each code page whose lowercase form has the same length,
// generated at build time from the C library's case data (ASCII not included).
extern const CaseMapping kUtf8CaseMappings[];
extern const std::size_t kUtf8CaseMappingCount;
extern const CaseMapping kCp932CaseMappings[];
extern const std::size_t kCp932CaseMappingCount;
extern const CaseMapping kEucJpCaseMappings[];
extern const std::size_t kEucJpCaseMappingCount;

// The lowercase forms of one code page's multibyte capitals, found by walking
// a character's bytes down a trie, one level per byte; the last level holds
// the lowered character. A lead byte that begins no capital ends the walk at
// the first lookup, so text without letters (kana, kanji) costs one load per
// character.
class CaseTable {
 public:
  // Keeps the mappings whose both forms are whole characters of `kind` of
  // their stated length, so lowering can never split or move a character.
  CaseTable(CodePageKind kind, std::span<const CaseMapping> mappings);

  // The lowercase form of the `length`-byte character at `text` (length 2 to
  // 4, as CharLength measured it), or nullptr when it has none.
  const unsigned char* Lower(const unsigned char* text, std::size_t length) const {
    std::uint16_t node = 0;
    for (std::size_t i = 0; i + 1 < length; ++i) {
      node = inner_[node][text[i]];
      if (node == 0) return nullptr;
    }
    const unsigned char* lowered = leaves_[node][text[length - 1]].data();
    return lowered[0] != 0 ? lowered : nullptr;
  }

  std::span<const CaseMapping> Mappings() const { return mappings_; }

 private:
  using Leaf = std::array<std::array<unsigned char, 4>, 256>;
  void Add(const CaseMapping& mapping);

  // inner_[0] is the root. An entry is 0 when no capital lies below; at the
  // level before a character's last byte it indexes leaves_, else inner_.
  std::vector<std::array<std::uint16_t, 256>> inner_;
  std::vector<Leaf> leaves_;  // leaves_[0] stays empty; an all-zero entry: no lowercase form
  std::vector<CaseMapping> mappings_;
};

// The table of a code page, built at the first use.
const CaseTable& CaseTableFor(CodePageKind kind);

}  // namespace talve
