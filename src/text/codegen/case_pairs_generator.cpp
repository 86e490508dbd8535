// Build-time generator of the case pairs that the code pages' lowercasing
// uses: every character whose lowercase form (towlower in a UTF-8 locale) has
// the same length in bytes, in UTF-8, CP932 and EUC-JP (iconv of the C
// library). Taking the pairs from the C library that the program runs on keeps
// them in step with its Unicode version. Writes one C++ source file.
#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iconv_converter.h"
#include "utf8.h"

namespace {

struct Pair {
  std::string upper, lower;
};

// `input` converted whole by `converter`; "" when any of it does not convert.
std::string Convert(talve::IconvConverter& converter, const std::string& input) {
  converter.Reset();
  std::string out;
  std::string_view rest;
  return converter.RunExactly(input, out, rest) ? out : std::string();
}

std::string Utf32(char32_t code) {
  return {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8 & 0xFF),
          static_cast<char>(code >> 16 & 0xFF), '\0'};
}

char32_t FromUtf32(const std::string& bytes) {
  return static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8 |
         static_cast<unsigned char>(bytes[2]) << 16;
}

std::vector<Pair> Utf8Pairs(locale_t utf8) {
  std::vector<Pair> pairs;
  for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    char32_t lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), utf8));
    if (lower == code) continue;
    std::string upperBytes = talve::Utf8Of(code), lowerBytes = talve::Utf8Of(lower);
    if (upperBytes.size() == lowerBytes.size()) pairs.push_back({upperBytes, lowerBytes});
  }
  return pairs;
}

// The characters `sequences` lists, in the code page `name`, that lower to a
// character of the same length there.
std::vector<Pair> CodePagePairs(const char* name, const std::vector<std::string>& sequences,
                                locale_t utf8, bool& ok) {
  talve::IconvConverter decode("UTF-32LE", name), encode(name, "UTF-32LE");
  std::vector<Pair> pairs;
  if (!decode.ok() || !encode.ok()) {
    std::fprintf(stderr, "case_pairs_generator: iconv cannot convert %s\n", name);
    ok = false;
    return pairs;
  }
  for (const std::string& upper : sequences) {
    std::string code = Convert(decode, upper);
    if (code.size() != 4) continue;
    char32_t upperCode = FromUtf32(code);
    char32_t lowerCode = static_cast<char32_t>(towlower_l(static_cast<wint_t>(upperCode), utf8));
    if (lowerCode == upperCode) continue;
    std::string lower = Convert(encode, Utf32(lowerCode));
    if (lower.size() == upper.size() && Convert(decode, lower) == Utf32(lowerCode)) {
      pairs.push_back({upper, lower});
    }
  }
  return pairs;
}

std::vector<std::string> Cp932Sequences() {
  std::vector<std::string> out;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      out.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  return out;
}

// Two-byte JIS X 0208 and three-byte JIS X 0212 (0x8F first); half-width
// katakana (0x8E first) has no letter case.
std::vector<std::string> EucJpSequences() {
  std::vector<std::string> out;
  for (unsigned first = 0xA1; first <= 0xFE; ++first) {
    for (unsigned second = 0xA1; second <= 0xFE; ++second) {
      out.push_back({static_cast<char>(first), static_cast<char>(second)});
      out.push_back({'\x8F', static_cast<char>(first), static_cast<char>(second)});
    }
  }
  return out;
}

void WriteBytes(std::FILE* out, const std::string& bytes) {
  std::fputc('{', out);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%s0x%02X", i ? ", " : "", static_cast<unsigned char>(bytes[i]));
  }
  std::fputc('}', out);
}

void WriteTable(std::FILE* out, const char* name, const std::vector<Pair>& pairs) {
  std::fprintf(out, "\nextern const CaseMapping k%sCaseMappings[] = {\n", name);
  for (const Pair& pair : pairs) {
    std::fputs("    {", out);
    WriteBytes(out, pair.upper);
    std::fputs(", ", out);
    WriteBytes(out, pair.lower);
    std::fprintf(out, ", %zu},\n", pair.upper.size());
  }
  std::fprintf(out, "};\nextern const std::size_t k%sCaseMappingCount = %zu;\n", name,
               pairs.size());
}

locale_t Utf8Locale() {
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr)) return locale;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: case_pairs_generator OUTPUT.cpp\n");
    return 2;
  }
  locale_t utf8 = Utf8Locale();
  if (!utf8) {
    std::fprintf(stderr, "case_pairs_generator: needs a UTF-8 locale (C.UTF-8) for towlower\n");
    return 1;
  }
  bool ok = true;
  std::vector<Pair> utf8Pairs = Utf8Pairs(utf8);
  std::vector<Pair> cp932Pairs = CodePagePairs("CP932", Cp932Sequences(), utf8, ok);
  std::vector<Pair> eucJpPairs = CodePagePairs("EUC-JP", EucJpSequences(), utf8, ok);
  freelocale(utf8);
  if (!ok) return 1;

  std::string temp = std::string(argv[1]) + ".part";
  std::FILE* out = std::fopen(temp.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "case_pairs_generator: cannot write %s\n", temp.c_str());
    return 1;
  }
  std::fputs(
      "// Generated at build time by case_pairs_generator from the C library's\n"
      "// towlower and iconv. Do not edit.\n"
      "#include \"codepage_tables.h\"\n\n"
      "namespace talve {\n",
      out);
  WriteTable(out, "Utf8", utf8Pairs);
  WriteTable(out, "Cp932", cp932Pairs);
  WriteTable(out, "EucJp", eucJpPairs);
  std::fputs("\n}  // namespace talve\n", out);
  bool written = std::fflush(out) == 0 && !std::ferror(out);
  written = std::fclose(out) == 0 && written;
  if (!written || std::rename(temp.c_str(), argv[1]) != 0) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "case_pairs_generator: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
