#include "codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "support/iconv_text.h"
#include "utf8.h"

namespace talve {
namespace {

class CodePageScope {
 public:
  explicit CodePageScope(CodePageKind kind) : saved_(CurrentCodePage()) { SetCodePage(kind); }
  ~CodePageScope() { SetCodePage(saved_); }

 private:
  CodePageKind saved_;
};

const char* KindName(CodePageKind kind) { return CodePageIconvName(kind); }

struct LengthCase {
  CodePageKind kind;
  std::string bytes;
  std::size_t expected;
};

TEST(CharLengthTest, FollowsEachCodePage) {
  const std::vector<LengthCase> cases = {
      {CodePageKind::Utf8, "a", 1},
      {CodePageKind::Utf8, "\xC3\xA9", 2},          // é
      {CodePageKind::Utf8, "\xE3\x81\x82", 3},      // あ
      {CodePageKind::Utf8, "\xF0\x9F\x98\x80", 4},  // U+1F600
      {CodePageKind::Utf8, "\xC0\xAF", 1},          // overlong "/"
      {CodePageKind::Utf8, "\xE0\x80\xAF", 1},      // overlong, three bytes
      {CodePageKind::Utf8, "\xED\xA0\x80", 1},      // surrogate U+D800
      {CodePageKind::Utf8, "\xF4\x90\x80\x80", 1},  // past U+10FFFF
      {CodePageKind::Utf8, "\x80", 1},              // lone continuation byte
      {CodePageKind::Utf8, "\xE3\x81", 1},          // cut at the end
      {CodePageKind::Utf8, "\xE3\x41\x82", 1},      // bad second byte
      {CodePageKind::Cp932, "\x83\x5C", 2},         // ソ: trail is a backslash
      {CodePageKind::Cp932, "\x83\x41", 2},         // ア: trail is "A"
      {CodePageKind::Cp932, "\xE0\x40", 2},
      {CodePageKind::Cp932, "\xFC\xFC", 2},
      {CodePageKind::Cp932, "\xB1", 1},      // half-width katakana
      {CodePageKind::Cp932, "\x83", 1},      // lead at the end
      {CodePageKind::Cp932, "\x83\x7F", 1},  // 0x7F is no trail byte
      {CodePageKind::Cp932, "\x83\x20", 1},
      {CodePageKind::Cp932, "\xA0\x40", 1},  // 0xA0 is no lead byte
      {CodePageKind::EucJp, "\xA4\xA2", 2},  // あ
      {CodePageKind::EucJp, "\x8E\xB1", 2},  // half-width katakana
      {CodePageKind::EucJp, "\x8E\xE0", 1},
      {CodePageKind::EucJp, "\x8F\xB0\xA1", 3},  // JIS X 0212
      {CodePageKind::EucJp, "\x8F\xB0", 1},
      {CodePageKind::EucJp, "\xA4\x41", 1},
      {CodePageKind::SingleByte, "\xE9\xE9", 1},
  };
  for (const LengthCase& c : cases) {
    CodePageScope scope(c.kind);
    EXPECT_EQ(CharLength(c.bytes.data(), c.bytes.size()), c.expected)
        << KindName(c.kind) << " bytes of length " << c.bytes.size() << ": " << c.bytes;
  }
}

struct LowerCase {
  CodePageKind kind;
  std::string input;
  std::string expected;
};

TEST(LowerMultibyteTest, LowersLettersAndKeepsOtherBytes) {
  const std::vector<LowerCase> cases = {
      {CodePageKind::Utf8, "ABC xyz", "abc xyz"},
      {CodePageKind::Utf8, "\xEF\xBC\xA1\xEF\xBC\xBA", "\xEF\xBD\x81\xEF\xBD\x9A"},  // ＡＺ
      {CodePageKind::Utf8, "\xCE\x91\xCE\xA9", "\xCE\xB1\xCF\x89"},                  // ΑΩ
      {CodePageKind::Utf8, "\xD0\x90\xD0\xA0\xD0\xAF", "\xD0\xB0\xD1\x80\xD1\x8F"},  // АРЯ
      {CodePageKind::Utf8, "\xD0\x81", "\xD1\x91"},                                  // Ё
      {CodePageKind::Utf8, "R\xC3\x89SUM\xC3\x89", "r\xC3\xA9sum\xC3\xA9"},          // RÉSUMÉ
      {CodePageKind::Utf8, "\xC3\x84\xC7\x84\xC7\x85", "\xC3\xA4\xC7\x86\xC7\x86"},  // ÄǄǅ
      {CodePageKind::Utf8, "\xD4\xB1\xCE\x86", "\xD5\xA1\xCE\xAC"},                  // ԱΆ
      {CodePageKind::Utf8, "\xE2\x85\xAB", "\xE2\x85\xBB"},                          // Ⅻ
      {CodePageKind::Utf8, "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // 𐐀
      // İ, the Kelvin sign and ẞ lowercase to forms of other lengths: they stay.
      {CodePageKind::Utf8, "\xC4\xB0\xE2\x84\xAA\xE1\xBA\x9E", "\xC4\xB0\xE2\x84\xAA\xE1\xBA\x9E"},
      {CodePageKind::Utf8, "\xE3\x82\xA2", "\xE3\x82\xA2"},  // ア stays
      {CodePageKind::Utf8,
       "\xFF"
       "A\x80"
       "B",
       "\xFF"
       "a\x80"
       "b"},
      {CodePageKind::Cp932,
       "\x83\x41"
       "B",
       "\x83\x41"
       "b"},  // アB: the trail "A" stays
      {CodePageKind::Cp932, "\x83\x5C\x95\x5C", "\x83\x5C\x95\x5C"},
      {CodePageKind::Cp932, "\x82\x60\x82\x79", "\x82\x81\x82\x9A"},  // ＡＺ
      {CodePageKind::Cp932, "\x83\x9F\x83\xB6", "\x83\xBF\x83\xD6"},  // ΑΩ
      {CodePageKind::Cp932, "\x84\x40\x84\x4E", "\x84\x70\x84\x7E"},  // АН
      {CodePageKind::Cp932, "\x84\x4F\x84\x60", "\x84\x80\x84\x91"},  // ОЯ across the gap
      {CodePageKind::Cp932, "\x87\x54\xFA\x4A", "\xFA\x40\xFA\x40"},  // Ⅰ in both its rows
      {CodePageKind::Cp932,
       "\xB1"
       "A",
       "\xB1"
       "a"},
      {CodePageKind::Cp932, "A\x82", "a\x82"},  // a lead byte cut at the end stays
      {CodePageKind::EucJp, "\xA3\xC1", "\xA3\xE1"},
      {CodePageKind::EucJp, "\xA6\xA1", "\xA6\xC1"},
      {CodePageKind::EucJp, "\xA7\xA1\xA7\xC1", "\xA7\xD1\xA7\xF1"},
      {CodePageKind::EucJp,
       "\x8E\xC1"
       "A",
       "\x8E\xC1"
       "a"},
      {CodePageKind::EucJp, "\x8F\xAA\xA2\x8F\xA6\xE1", "\x8F\xAB\xA2\x8F\xA6\xF1"},  // ÀΆ
      {CodePageKind::EucJp, "\x8F\xAA\xC4", "\x8F\xAA\xC4"},                          // İ stays
      {CodePageKind::SingleByte,
       "\xC9"
       "A",
       "\xC9"
       "a"},
  };
  for (const LowerCase& c : cases) {
    CodePageScope scope(c.kind);
    std::string text = c.input;
    LowerMultibyte(text);
    EXPECT_EQ(text, c.expected) << KindName(c.kind) << ": " << c.input;
  }
}

// File masks and extensions: only the single-byte letters A to Z change; the
// second byte of a double-byte character is part of that character.
TEST(LowerAsciiTest, LowersOnlyAToZOutsideMultibyteCharacters) {
  const std::vector<LowerCase> cases = {
      {CodePageKind::Cp932, "AZ@[\x83\x41\xEF\xBC\xA1", "az@[\x83\x41\xEF\xBC\xA1"},
      {CodePageKind::Cp932, "\x83\x41*.TXT", "\x83\x41*.txt"},  // ア*.TXT
      {CodePageKind::Cp932,
       "\x82\x60"
       "A",
       "\x82\x60"
       "a"},                                      // full-width Ａ stays
      {CodePageKind::Cp932, "\x83 A", "\x83 a"},  // a lead byte alone
      {CodePageKind::Cp932, "A\x83", "a\x83"},    // a lead byte cut at the end
      {CodePageKind::EucJp, "\xA3\xC1Z\x8F\xAA\xA1", "\xA3\xC1z\x8F\xAA\xA1"},
      {CodePageKind::Utf8, "\xC3\x89X", "\xC3\x89x"},
      {CodePageKind::SingleByte, "\x83\x41", "\x83\x61"},  // no double-byte characters there
  };
  for (const LowerCase& c : cases) {
    CodePageScope scope(c.kind);
    std::string text = c.input;
    LowerAscii(text);
    EXPECT_EQ(text, c.expected) << KindName(c.kind) << ": " << c.input;
  }
}

// towlower and iconv as an outside oracle: every character of the code page
// lowers to its lowercase form when that has the same length in bytes there,
// and stays as it is otherwise.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The whole of `text` converted, or "" when it does not convert.
  std::string operator()(const std::string& text) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    std::size_t result = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    return std::string(out, sizeof out - outLeft);
  }

 private:
  iconv_t cd_;
};

std::string Utf32(char32_t code) {
  return {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8 & 0xFF),
          static_cast<char>(code >> 16 & 0xFF), '\0'};
}

char32_t Towlower(char32_t code) {
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(code)));
}

void CheckAgainstOracle(CodePageKind kind, const char* iconvName,
                        const std::vector<std::string>& characters, int atLeast) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  CodePageScope scope(kind);
  Iconv decode("UTF-32LE", iconvName), encode(iconvName, "UTF-32LE");
  ASSERT_TRUE(decode.Ok() && encode.Ok());
  int lowered = 0;
  for (const std::string& character : characters) {
    if (CharLength(character.data(), character.size()) != character.size()) continue;
    std::string utf32 = decode(character);
    if (utf32.size() != 4) continue;
    char32_t code = static_cast<unsigned char>(utf32[0]) |
                    static_cast<unsigned char>(utf32[1]) << 8 |
                    static_cast<unsigned char>(utf32[2]) << 16;
    std::string expected = character;
    std::string back = Towlower(code) != code ? encode(Utf32(Towlower(code))) : "";
    if (back.size() == character.size()) expected = back;
    std::string text = character;
    LowerMultibyte(text);
    ASSERT_EQ(text, expected) << iconvName << " U+" << std::hex << static_cast<unsigned>(code);
    if (text != character) ++lowered;
  }
  EXPECT_GE(lowered, atLeast) << iconvName;
}

TEST(LowerMultibyteTest, Cp932AgreesWithUnicode) {
  std::vector<std::string> characters;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      characters.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  // Ａ-Ｚ, Α-Ω, А-Я with Ё, Ⅰ-Ⅹ in two rows.
  CheckAgainstOracle(CodePageKind::Cp932, "CP932", characters, 26 + 24 + 33 + 20);
}

TEST(LowerMultibyteTest, EucJpAgreesWithUnicode) {
  std::vector<std::string> characters;
  for (unsigned first = 0xA1; first <= 0xFE; ++first) {
    for (unsigned second = 0xA1; second <= 0xFE; ++second) {
      characters.push_back({static_cast<char>(first), static_cast<char>(second)});
      characters.push_back({'\x8F', static_cast<char>(first), static_cast<char>(second)});
    }
  }
  // JIS X 0208's 83 letters and more than a hundred of JIS X 0212.
  CheckAgainstOracle(CodePageKind::EucJp, "EUC-JP", characters, 83 + 100);
}

TEST(LowerMultibyteTest, Utf8AgreesWithUnicode) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  CodePageScope scope(CodePageKind::Utf8);
  int lowered = 0;
  for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::string character = Utf8Of(code);
    std::string expected = character;
    char32_t lower = Towlower(code);
    if (lower >= 0x80 && Utf8Of(lower).size() == character.size()) {
      expected = Utf8Of(lower);
    }
    std::string text = character;
    LowerMultibyte(text);
    ASSERT_EQ(text, expected) << "U+" << std::hex << static_cast<unsigned>(code);
    if (text != character) ++lowered;
  }
  EXPECT_GE(lowered, 1000);
}

struct FindCase {
  CodePageKind kind;
  std::string haystack;
  std::string needle;
  std::size_t from;
  std::size_t expected;
};

constexpr std::size_t npos = std::string_view::npos;

TEST(FindMultibyteTest, NeverStartsInsideACharacter) {
  const std::vector<FindCase> cases = {
      {CodePageKind::Cp932, "\x83\x41", "A", 0, npos},  // ア holds "A"
      {CodePageKind::Cp932,
       "\x83\x41"
       "A",
       "A", 0, 2},
      {CodePageKind::Cp932, "\x83\x5C", "\\", 0, npos},  // ソ holds "\"
      {CodePageKind::Cp932, "\x95\x5C\\", "\\", 0, 2},   // 表 then "\"
      {CodePageKind::Cp932, "\x83\x5C\x83\x5C", "\x5C\x83", 0, npos},
      {CodePageKind::Cp932, "\x83\x83\x41", "\x83\x41", 0, npos},  // ャ then "A"
      {CodePageKind::Cp932, "a\x83\x83\x41", "\x83\x41", 0, npos},
      {CodePageKind::Cp932, "\x82\xA0\x83\x41", "\x83\x41", 0, 2},
      {CodePageKind::Cp932, "\xB1\x83\x41", "\x83\x41", 0, 1},  // half-width is one byte
      {CodePageKind::Cp932,
       "ab\x83\x41"
       "ab",
       "ab", 1, 4},                                             // `from` skips the first
      {CodePageKind::Cp932, "\x83\x41\x83\x41", "A", 1, npos},  // `from` inside a character
      {CodePageKind::Cp932, "abc", "", 2, 2},
      {CodePageKind::Cp932, "abc", "a", 4, npos},
      {CodePageKind::EucJp, "\xA4\xA2\xA4", "\xA2\xA4", 0, npos},
      {CodePageKind::EucJp, "\x8F\xB0\xA1\xB0\xA1", "\xB0\xA1", 0, 3},
      {CodePageKind::Utf8, "\xE3\x81\x82", "\x81", 0, npos},
      {CodePageKind::Utf8, "\xE3\x81\x82\x81", "\x81", 0, 3},  // a stray byte is a character
      {CodePageKind::Utf8, "x\xE3\x81\x82y", "y", 0, 4},
      {CodePageKind::Utf8, "\xE3\xE3\x81\x82", "\xE3\x81\x82", 0, 1},  // a stray lead byte
      {CodePageKind::Utf8, "\xE3\x81\x82\xE3\x81\x84", "\xE3\x81\x84", 1, 3},
      {CodePageKind::SingleByte, "\x83\x41", "A", 0, 1},
  };
  for (const FindCase& c : cases) {
    CodePageScope scope(c.kind);
    EXPECT_EQ(FindMultibyte(c.haystack, c.needle, c.from), c.expected)
        << KindName(c.kind) << " find \"" << c.needle << "\" in \"" << c.haystack << "\" from "
        << c.from;
  }
}

struct MatchCase {
  CodePageKind kind;
  std::string text;
  std::string loweredNeedle;
  bool expected;
};

TEST(MatchesLoweredAtTest, FoldsCaseCharacterByCharacter) {
  const std::vector<MatchCase> cases = {
      {CodePageKind::Utf8, "HeLLo world", "hello", true},
      {CodePageKind::Utf8, "Help", "hello", false},
      {CodePageKind::Utf8, "Hel", "hello", false},  // text ends first
      {CodePageKind::Utf8, "\xEF\xBC\xA1\xCE\xA9\xD0\xA0", "\xEF\xBD\x81\xCF\x89\xD1\x80", true},
      {CodePageKind::Utf8, "\xEF\xBD\x81", "\xEF\xBD\x81", true},
      {CodePageKind::Utf8, "R\xC3\x89SUM\xC3\x89", "r\xC3\xA9sum\xC3\xA9", true},
      {CodePageKind::Utf8, "\xE2\x85\xAB", "\xE2\x85\xBB", true},  // Ⅻ finds ⅻ
      {CodePageKind::Utf8, "\xE2\x84\xAA", "k", false},            // the Kelvin sign
      {CodePageKind::Utf8, "\xE3\x81\x82", "\xE3\x81", false},     // would end inside あ
      {CodePageKind::Cp932,
       "\x82\x60"
       "B",
       "\x82\x81"
       "b",
       true},                                                // Ａ B
      {CodePageKind::Cp932, "\x83\x41", "\x83\x41", true},   // ア unchanged
      {CodePageKind::Cp932, "\x83\x41", "\x83\x61", false},  // its "A" is no letter
      {CodePageKind::Cp932, "\x84\x60", "\x84\x91", true},   // Я
      {CodePageKind::Cp932, "\x83\x41", "\x83", false},      // ends inside ア
      {CodePageKind::EucJp,
       "\xA7\xA1"
       "X",
       "\xA7\xD1"
       "x",
       true},
      {CodePageKind::EucJp, "\x8F\xAA\xA3", "\x8F\xAB\xA3", true},  // Ä
      {CodePageKind::EucJp, "\x8F\xAA\xA3", "\x8F\xAB", false},     // would end inside Ä
      {CodePageKind::SingleByte,
       "\xC9"
       "A",
       "\xC9"
       "a",
       true},
  };
  for (const MatchCase& c : cases) {
    CodePageScope scope(c.kind);
    EXPECT_EQ(MatchesLoweredAt(c.text.data(), c.text.size(), c.loweredNeedle), c.expected)
        << KindName(c.kind) << " text \"" << c.text << "\" needle \"" << c.loweredNeedle << "\"";
  }
}

// What the fast search relies on: a text that lowers to the needle matches it,
// and its first byte is among the candidates of the needle's first byte.
TEST(MatchesLoweredAtTest, AgreesWithLowerMultibyte) {
  const std::vector<std::pair<CodePageKind, std::string>> texts = {
      {CodePageKind::Utf8,
       "Ab\xEF\xBC\xA2\xCE\x98\xD0\x96\xD0\xAF\xE3\x82\xA2"
       "Z"},
      {CodePageKind::Utf8,
       "\xC3\x89\xC5\xB8\xE2\x85\xAB\xF0\x90\x90\x80\xCE\xA9"
       "x"},
      {CodePageKind::Cp932,
       "Ab\x82\x61\x83\xA5\x84\x47\x84\x60\x83\x41"
       "Z\x83\x5C"},
      {CodePageKind::Cp932,
       "\x87\x54\xFA\x4A"
       "A"},
      {CodePageKind::EucJp,
       "Ab\xA3\xC2\xA6\xA8\xA7\xA8\xA4\xA2"
       "Z\x8E\xB1"},
      {CodePageKind::EucJp,
       "\x8F\xAA\xA2\x8F\xA6\xE1"
       "A\x8F\xAA\xC4"},
  };
  for (const auto& [kind, text] : texts) {
    CodePageScope scope(kind);
    for (std::size_t start = 0; start < text.size();
         start += CharLength(text.data() + start, text.size() - start)) {
      for (std::size_t end = start + 1; end <= text.size(); ++end) {
        std::string lowered = text.substr(start, end - start);
        LowerMultibyte(lowered);
        std::size_t boundary = start;
        while (boundary < end) {
          boundary += CharLength(text.data() + boundary, text.size() - boundary);
        }
        bool endsOnBoundary = boundary == end;
        EXPECT_EQ(MatchesLoweredAt(text.data() + start, text.size() - start, lowered),
                  endsOnBoundary)
            << KindName(kind) << " bytes " << start << " to " << end;
        EXPECT_TRUE(CandidateFirstBytes(
            static_cast<unsigned char>(lowered[0]))[static_cast<unsigned char>(text[start])])
            << KindName(kind) << " first byte at " << start;
      }
    }
  }
}

TEST(CandidateFirstBytesTest, CoversCapitalsOfEachCodePage) {
  {
    CodePageScope scope(CodePageKind::Utf8);
    auto candidates = CandidateFirstBytes('a');
    EXPECT_TRUE(candidates['a'] && candidates['A']);
    EXPECT_FALSE(candidates['b']);
    auto cyrillic = CandidateFirstBytes(0xD1);  // р..я and ѐ..џ begin with D1
    EXPECT_TRUE(cyrillic[0xD1] && cyrillic[0xD0]);
  }
  {
    CodePageScope scope(CodePageKind::Cp932);
    auto candidates = CandidateFirstBytes('\\');
    EXPECT_TRUE(candidates['\\']);
    EXPECT_FALSE(candidates['|']);
  }
}

TEST(CodePageConversionTest, ConvertsAndMarksWhatDoesNotConvert) {
  {
    CodePageScope scope(CodePageKind::Utf8);
    EXPECT_EQ(CodePageToUtf8("a\xE3\x81\x82"), "a\xE3\x81\x82");
    EXPECT_EQ(CodePageToUtf8("a\xFF"
                             "b\xE3\x81"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToCodePage("\xE3\x81\x82"), "\xE3\x81\x82");
  }
  {
    CodePageScope scope(CodePageKind::Cp932);
    EXPECT_EQ(CodePageToUtf8("\x83\x5C\x95\x5C"
                             "A"),
              "\xE3\x82\xBD\xE8\xA1\xA8"
              "A");  // ソ表A
    EXPECT_EQ(CodePageToUtf8("a\xA0"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(CodePageToUtf8("a\x83"), "a\xEF\xBF\xBD");  // cut at the end
    EXPECT_EQ(Utf8ToCodePage("\xE3\x82\xBD"
                             "x"),
              "\x83\x5C"
              "x");
    EXPECT_EQ(Utf8ToCodePage("\xF0\x9F\x98\x80"
                             "x"),
              "?x");  // no CP932 form
    EXPECT_EQ(Utf8ToCodePage("\xFF"
                             "x"),
              "?x");
  }
  {
    CodePageScope scope(CodePageKind::EucJp);
    EXPECT_EQ(CodePageToUtf8("\xA4\xA2"), "\xE3\x81\x82");
    EXPECT_EQ(Utf8ToCodePage("\xE3\x81\x82"), "\xA4\xA2");
  }
}

struct CharsetCase {
  const char* charset;
  CodePageKind expected;
};

// Sets that cannot hold the program's Japanese texts give UTF-8, as does UTF-8.
TEST(CodePageForCharsetTest, Table) {
  const CharsetCase cases[] = {
      {"UTF-8", CodePageKind::Utf8},
      {"utf8", CodePageKind::Utf8},
      {"SHIFT_JIS", CodePageKind::Cp932},
      {"Shift_JIS", CodePageKind::Cp932},
      {"SJIS", CodePageKind::Cp932},
      {"CP932", CodePageKind::Cp932},
      {"WINDOWS-31J", CodePageKind::Cp932},
      {"EUC-JP", CodePageKind::EucJp},
      {"eucJP", CodePageKind::EucJp},
      {"EUC-JP-MS", CodePageKind::EucJp},
      {"ANSI_X3.4-1968", CodePageKind::Utf8},  // the C and POSIX locales
      {"ISO-8859-1", CodePageKind::Utf8},
      {"KOI8-R", CodePageKind::Utf8},
      {"", CodePageKind::Utf8},
  };
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(CodePageForCharset(c.charset), c.expected) << c.charset;
  }
}

// Every name either list of names knew, and names that hold one.
TEST(CodePageNamedTest, EveryAliasOfEachCodePage) {
  const CharsetCase cases[] = {
      {"UTF-8", CodePageKind::Utf8},
      {"utf8", CodePageKind::Utf8},
      {"SHIFT_JIS", CodePageKind::Cp932},
      {"shift-jis", CodePageKind::Cp932},
      {"SJIS", CodePageKind::Cp932},
      {"x-sjis", CodePageKind::Cp932},
      {"Shift_JISX0213", CodePageKind::Cp932},
      {"CP932", CodePageKind::Cp932},
      {"MS932", CodePageKind::Cp932},
      {"WINDOWS-31J", CodePageKind::Cp932},
      {"MS_KANJI", CodePageKind::Cp932},
      {"IBM-943", CodePageKind::Cp932},
      {"EUC-JP", CodePageKind::EucJp},
      {"eucJP", CodePageKind::EucJp},
      {"EUC-JP-MS", CodePageKind::EucJp},
      {"EUC-JP-2004", CodePageKind::EucJp},
      {"ANSI_X3.4-1968", CodePageKind::SingleByte},
      {"ISO-8859-1", CodePageKind::SingleByte},
      {"CP9320", CodePageKind::SingleByte},
      {"", CodePageKind::SingleByte},
  };
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(CodePageNamed(c.charset), c.expected) << c.charset;
  }
}

struct CutCase {
  CodePageKind codePage;
  std::string text;
  std::size_t maxBytes;
  std::string expected;
};

TEST(CutAtCharBoundary, NeverSplitsACharacter) {
  const CutCase cases[] = {
      {CodePageKind::Utf8, "abc", 5, "abc"},
      {CodePageKind::Utf8, "abあ", 4, "ab"},
      {CodePageKind::Utf8, "abあ", 5, "abあ"},
      {CodePageKind::Utf8, "あいう", 7, "あい"},
      // Shift_JIS: 0x83 0x5C is one character whose second byte is a backslash.
      {CodePageKind::Cp932,
       "a\x83\x5C"
       "b",
       2, "a"},
      {CodePageKind::Cp932,
       "a\x83\x5C"
       "b",
       3, "a\x83\x5C"},
      {CodePageKind::SingleByte, "abc\xE9", 3, "abc"},
      // EUC-JP: 0x8F starts a three-byte JIS X 0212 character.
      {CodePageKind::EucJp, "a\x8F\xA2\xAF", 3, "a"},
      {CodePageKind::Utf8, "abc", 0, ""},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.text);
    SetCodePage(c.codePage);
    EXPECT_EQ(CutAtCharBoundary(c.text, c.maxBytes), c.expected);
  }
  SetCodePage(CodePageKind::Utf8);
}

// The text functions either in the current code page or, given one, through
// their ...In variants.
struct TextCalls {
  std::optional<CodePageKind> in;

  std::string Lower(std::string text) const {
    in ? LowerMultibyteIn(*in, text) : LowerMultibyte(text);
    return text;
  }
  std::string LowerAsciiOnly(std::string text) const {
    in ? LowerAsciiIn(*in, text) : LowerAscii(text);
    return text;
  }
  std::size_t Find(std::string_view haystack, std::string_view needle, std::size_t from) const {
    return in ? FindMultibyteIn(*in, haystack, needle, from)
              : FindMultibyte(haystack, needle, from);
  }
  bool Matches(std::string_view text, std::string_view loweredNeedle) const {
    return in ? MatchesLoweredAtIn(*in, text.data(), text.size(), loweredNeedle)
              : MatchesLoweredAt(text.data(), text.size(), loweredNeedle);
  }
  std::array<bool, 256> Candidates(unsigned char loweredFirst) const {
    return in ? CandidateFirstBytesIn(*in, loweredFirst) : CandidateFirstBytes(loweredFirst);
  }
  std::string Cut(std::string_view text, std::size_t maxBytes) const {
    return in ? CutAtCharBoundaryIn(*in, text, maxBytes) : CutAtCharBoundary(text, maxBytes);
  }
};

// Every outcome of the text functions on `text`, one line each.
std::vector<std::string> Outcomes(const TextCalls& calls, const std::string& text) {
  std::vector<std::string> out = {calls.Lower(text), calls.LowerAsciiOnly(text)};
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (std::size_t length = 1; length <= 4 && at + length <= text.size(); ++length) {
      std::string needle = text.substr(at, length);
      for (std::size_t from : {0, 1, 3}) {
        out.push_back("find " + std::to_string(calls.Find(text, needle, from)));
      }
      std::string lowered = calls.Lower(needle);
      for (std::size_t start = 0; start < text.size(); ++start) {
        out.push_back(calls.Matches(std::string_view(text).substr(start), lowered) ? "m" : "-");
      }
    }
    out.push_back(calls.Cut(text, at));
  }
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::array<bool, 256> candidates = calls.Candidates(static_cast<unsigned char>(byte));
    out.push_back(std::string(candidates.begin(), candidates.end()));
  }
  return out;
}

// The ...In variants in a code page do what the plain functions do with that
// code page current, whichever code page is current meanwhile.
TEST(CodePageInTest, AgreesWithTheCurrentCodePageFunctions) {
  const std::string sample = "ＡＢＣａｂｃ ΑΩαω ПРИвет ソ表能\\ アイウ AbcXYZ ｱｲ";
  struct KindTexts {
    CodePageKind kind;
    std::vector<std::string> texts;
  };
  const KindTexts table[] = {
      {CodePageKind::Utf8,
       {sample,
        "A\xFF\xE3\x81"
        "B",
        "\xC3\x89\xE3\x81"}},
      {CodePageKind::Cp932,
       {IconvText("CP932", "UTF-8", sample),
        "\x83\x41"
        "A\x83",
        "\x83 A"}},
      {CodePageKind::EucJp, {IconvText("EUC-JP", "UTF-8", sample), "\x8F\xAA\xA1Z\x8E\xB1\xA4"}},
      {CodePageKind::SingleByte, {"\xC0\xC9\xE9 AbC\x83\x41"}},
  };
  for (const KindTexts& entry : table) {
    for (const std::string& text : entry.texts) {
      SCOPED_TRACE(std::string(KindName(entry.kind)) + ": " + testing::PrintToString(text));
      std::vector<std::string> expected;
      {
        CodePageScope scope(entry.kind);
        expected = Outcomes(TextCalls{}, text);
      }
      for (const KindTexts& other : table) {
        CodePageScope scope(other.kind);
        EXPECT_EQ(Outcomes(TextCalls{entry.kind}, text), expected)
            << "with " << KindName(other.kind) << " current";
      }
    }
  }
}

// Puts LC_ALL back and the locale as the test program had it.
class EnvironmentScope {
 public:
  EnvironmentScope() : locale_(std::setlocale(LC_ALL, nullptr)) {
    const char* all = std::getenv("LC_ALL");
    if (all) savedAll_ = all;
  }
  ~EnvironmentScope() {
    if (savedAll_) {
      setenv("LC_ALL", savedAll_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    std::setlocale(LC_ALL, locale_.c_str());
  }

 private:
  std::string locale_;
  std::optional<std::string> savedAll_;
};

struct StartUpCase {
  const char* locale;
  CodePageKind expected;
};

// What the programs do first. A locale that is not installed leaves the C
// locale; the system's Japanese texts must still come through whole.
TEST(SetLocaleAndCodePageTest, MissingAndAsciiLocalesGiveUtf8) {
  std::vector<StartUpCase> cases = {
      {"xx_XX.UTF-8", CodePageKind::Utf8},  // not installed
      {"ja_XX.SJIS", CodePageKind::Utf8},   // not installed either: no Shift_JIS then
      {"C", CodePageKind::Utf8},           {"POSIX", CodePageKind::Utf8},
      {"C.UTF-8", CodePageKind::Utf8},
  };
  // Japanese locales where the machine has them (LOCPATH may point at some).
  for (const StartUpCase& installed :
       {StartUpCase{"ja_JP.SJIS", CodePageKind::Cp932}, {"ja_JP.eucJP", CodePageKind::EucJp}}) {
    if (locale_t probe = newlocale(LC_ALL_MASK, installed.locale, nullptr)) {
      freelocale(probe);
      cases.push_back(installed);
    }
  }
  EnvironmentScope environment;
  CodePageScope scope(CodePageKind::SingleByte);
  for (const StartUpCase& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(SetLocaleAndCodePage(), c.expected) << c.locale;
    EXPECT_EQ(CurrentCodePage(), c.expected) << c.locale;
    // 検索中... survives the trip to the code page and back.
    std::string text = "\xE6\xA4\x9C\xE7\xB4\xA2\xE4\xB8\xAD...";
    EXPECT_EQ(CodePageToUtf8(Utf8ToCodePage(text)), text) << c.locale;
  }
}

}  // namespace
}  // namespace talve
