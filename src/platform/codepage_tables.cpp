// Full-width Latin, Greek and Cyrillic capitals of each code page, and the
// lookup tables built from them.
#include "platform/codepage_tables.h"

#include <memory>

namespace talve {
namespace {

void AddPair(std::vector<CaseMapping>& out, unsigned upper, unsigned lower) {
  CaseMapping mapping{
      {static_cast<unsigned char>(upper >> 8), static_cast<unsigned char>(upper & 0xFF)},
      {static_cast<unsigned char>(lower >> 8), static_cast<unsigned char>(lower & 0xFF)},
      2};
  out.push_back(mapping);
}

void AddUtf8(std::vector<CaseMapping>& out, char32_t upper, char32_t lower) {
  CaseMapping mapping{};
  auto encode = [](char32_t code, unsigned char* bytes) -> std::uint8_t {
    if (code < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      return 2;
    }
    bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 3;
  };
  mapping.length = encode(upper, mapping.upper);
  // Only pairs whose forms have the same length are kept, so lowering never
  // moves a byte.
  if (encode(lower, mapping.lower) == mapping.length) out.push_back(mapping);
}

std::vector<CaseMapping> Utf8Mappings() {
  std::vector<CaseMapping> out;
  for (char32_t c = 0xFF21; c <= 0xFF3A; ++c) AddUtf8(out, c, c + 0x20);  // Ａ-Ｚ
  for (char32_t c = 0x0391; c <= 0x03A9; ++c) {
    if (c != 0x03A2) AddUtf8(out, c, c + 0x20);  // Α-Ω (U+03A2 is unassigned)
  }
  for (char32_t c = 0x0400; c <= 0x040F; ++c) AddUtf8(out, c, c + 0x50);  // Ѐ-Џ
  for (char32_t c = 0x0410; c <= 0x042F; ++c) AddUtf8(out, c, c + 0x20);  // А-Я
  return out;
}

std::vector<CaseMapping> Cp932Mappings() {
  std::vector<CaseMapping> out;
  for (unsigned i = 0; i < 26; ++i) AddPair(out, 0x8260 + i, 0x8281 + i);  // Ａ-Ｚ
  for (unsigned i = 0; i < 24; ++i) AddPair(out, 0x839F + i, 0x83BF + i);  // Α-Ω
  // А-Я: the lowercase row skips 0x847F, which is no trail byte.
  for (unsigned i = 0; i < 33; ++i) AddPair(out, 0x8440 + i, i < 15 ? 0x8470 + i : 0x8471 + i);
  return out;
}

std::vector<CaseMapping> EucJpMappings() {
  std::vector<CaseMapping> out;
  for (unsigned i = 0; i < 26; ++i) AddPair(out, 0xA3C1 + i, 0xA3E1 + i);  // Ａ-Ｚ
  for (unsigned i = 0; i < 24; ++i) AddPair(out, 0xA6A1 + i, 0xA6C1 + i);  // Α-Ω
  for (unsigned i = 0; i < 33; ++i) AddPair(out, 0xA7A1 + i, 0xA7D1 + i);  // А-Я
  return out;
}

std::unique_ptr<CaseTable> BuildTable(const std::vector<CaseMapping>& mappings) {
  auto table = std::make_unique<CaseTable>();
  for (unsigned pair = 0; pair < 65536; ++pair)
    table->lower2[pair] = static_cast<std::uint16_t>(pair);
  table->lower3Prefix = 0;
  for (std::uint16_t& tail : table->lower3Tail) tail = 0;
  for (const CaseMapping& m : mappings) {
    if (m.length == 2) {
      table->lower2[m.upper[0] << 8 | m.upper[1]] =
          static_cast<std::uint16_t>(m.lower[0] << 8 | m.lower[1]);
    } else if (m.length == 3) {
      // Every three-byte capital kept here shares one prefix (full-width Ａ-Ｚ: EF BC).
      table->lower3Prefix = static_cast<std::uint16_t>(m.upper[0] << 8 | m.upper[1]);
      table->lower3Tail[m.upper[2]] = static_cast<std::uint16_t>(m.lower[1] << 8 | m.lower[2]);
    }
  }
  return table;
}

}  // namespace

const std::vector<CaseMapping>& CaseMappingsFor(CodePageKind kind) {
  static const std::vector<CaseMapping> utf8 = Utf8Mappings();
  static const std::vector<CaseMapping> cp932 = Cp932Mappings();
  static const std::vector<CaseMapping> eucJp = EucJpMappings();
  static const std::vector<CaseMapping> none;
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

const CaseTable& CaseTableFor(CodePageKind kind) {
  static const std::unique_ptr<CaseTable> utf8 = BuildTable(CaseMappingsFor(CodePageKind::Utf8));
  static const std::unique_ptr<CaseTable> cp932 = BuildTable(CaseMappingsFor(CodePageKind::Cp932));
  static const std::unique_ptr<CaseTable> eucJp = BuildTable(CaseMappingsFor(CodePageKind::EucJp));
  static const std::unique_ptr<CaseTable> none = BuildTable({});
  switch (kind) {
    case CodePageKind::Utf8:
      return *utf8;
    case CodePageKind::Cp932:
      return *cp932;
    case CodePageKind::EucJp:
      return *eucJp;
    case CodePageKind::SingleByte:
      break;
  }
  return *none;
}

}  // namespace talve
