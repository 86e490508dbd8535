// The case tables of the code pages, built from the generated case pairs.
#include "codepage_tables.h"

namespace talve {
namespace {

bool IsWholeCharacter(CodePageKind kind, const unsigned char* bytes, std::size_t length) {
  return CharLengthIn(kind, reinterpret_cast<const char*>(bytes), length) == length;
}

}  // namespace

CaseTable::CaseTable(CodePageKind kind, std::span<const CaseMapping> mappings)
    : inner_(1), leaves_(1) {
  for (const CaseMapping& mapping : mappings) {
    if (mapping.length < 2 || mapping.length > 4 ||
        !IsWholeCharacter(kind, mapping.upper, mapping.length) ||
        !IsWholeCharacter(kind, mapping.lower, mapping.length)) {
      continue;
    }
    Add(mapping);
  }
}

// In every code page here a character's lead byte fixes its length, so each
// node lies at one depth of characters of one length.
void CaseTable::Add(const CaseMapping& mapping) {
  std::uint16_t node = 0;
  for (std::size_t i = 0; i + 1 < mapping.length; ++i) {
    std::uint16_t next = inner_[node][mapping.upper[i]];
    if (next == 0) {
      if (i + 2 == mapping.length) {
        next = static_cast<std::uint16_t>(leaves_.size());
        leaves_.emplace_back();
      } else {
        next = static_cast<std::uint16_t>(inner_.size());
        inner_.emplace_back();
      }
      inner_[node][mapping.upper[i]] = next;
    }
    node = next;
  }
  std::array<unsigned char, 4>& lowered = leaves_[node][mapping.upper[mapping.length - 1]];
  for (std::size_t i = 0; i < 4; ++i) lowered[i] = i < mapping.length ? mapping.lower[i] : 0;
  mappings_.push_back(mapping);
}

const CaseTable& CaseTableFor(CodePageKind kind) {
  static const CaseTable utf8(CodePageKind::Utf8, {kUtf8CaseMappings, kUtf8CaseMappingCount});
  static const CaseTable cp932(CodePageKind::Cp932, {kCp932CaseMappings, kCp932CaseMappingCount});
  static const CaseTable eucJp(CodePageKind::EucJp, {kEucJpCaseMappings, kEucJpCaseMappingCount});
  static const CaseTable none(CodePageKind::SingleByte, {});
  switch (kind) {
    case CodePageKind::Utf8:
      return utf8;
    case CodePageKind::Cp932:
      return cp932;
    case CodePageKind::EucJp:
      return eucJp;
    case CodePageKind::SingleByte:
      break;
  }
  return none;
}

}  // namespace talve
