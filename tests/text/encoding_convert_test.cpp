/*
 * Checks the conversions between UTF-16 and UTF-8 and between code pages. Tables of fixed cases
 * cover the edges, and random UTF-16 text is sent to UTF-8 and back, with iconv judging the middle
 * step. Code page conversion is tested in two forms: one for display, which puts a mark where a
 * character fails and goes on, and an exact one, which gives the whole text or names the character
 * that stopped it. Source and target code pages are passed to each call, so these tests set no
 * current code page.
 */
#include "encoding_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codepage.h"
#include "support/iconv_text.h"

namespace talve {
namespace {

// The UTF-16 bytes of `units` in the given byte order.
std::string Units(const std::vector<char16_t>& units, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : units) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    // The unit 0x30BD becomes the bytes 30 BD in big-endian order and BD 30 in little-endian
    // order.
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

struct Utf16Case {
  const char* what;
  std::vector<char16_t> units;
  // No value means the whole text is refused, which differs from the empty string that empty input
  // gives.
  std::optional<std::string> expected;
};

TEST(Utf16ToUtf8Test, KeepsEveryCodePointAndRefusesBrokenText) {
  const Utf16Case cases[] = {
      {"ASCII, CR LF and NUL", {u'a', u'\r', u'\n', 0}, std::string("a\r\n\0", 4)},
      {"U+FEFF inside the text", {u'x', 0xFEFF}, "x\xEF\xBB\xBF"},
      {"kana and a backslash", {u'ソ', u'\\'}, "ソ\\"},
      {"a surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"U+FFFF", {0xFFFF}, "\xEF\xBF\xBF"},
      {"a high surrogate alone", {0xD800, u'a'}, std::nullopt},
      {"a low surrogate alone", {u'a', 0xDC00}, std::nullopt},
      {"a high surrogate at the end", {u'a', 0xD83D}, std::nullopt},
      {"two high surrogates", {0xD83D, 0xD83D, 0xDE00}, std::nullopt},
      {"nothing", {}, ""},
  };
  for (bool bigEndian : {false, true}) {
    for (const Utf16Case& c : cases) {
      EXPECT_EQ(Utf16ToUtf8(Units(c.units, bigEndian), bigEndian), c.expected)
          << c.what << (bigEndian ? " (BE)" : " (LE)");
    }
  }
}

TEST(Utf16ToUtf8Test, OddLengthIsNoText) {
  // The explicit length keeps the NUL in the string. The first two bytes are a complete "a", so
  // the odd third byte must fail the whole text, not just be dropped.
  EXPECT_EQ(Utf16ToUtf8(std::string("a\0b", 3), false), std::nullopt);
  EXPECT_EQ(Utf16ToUtf8(std::string("\0a\0", 3), true), std::nullopt);
}

// Random UTF-16 text of every kind of code unit, surrogate pairs among them,
// comes back byte for byte.
TEST(Utf16RoundTripTest, RandomTextComesBackExactly) {
  // The fixed seed gives the same texts on every run, so a reported round number can be
  // reproduced.
  std::mt19937 random(7);
  // Values at the edges: UTF-8 grows by a byte from 0x7F to 0x80 and from 0x7FF to 0x800, while
  // 0xD7FF and 0xE000 lie on either side of the surrogates.
  const std::vector<char16_t> usual = {0,      u'\r',  u'\n', u'\\',  u'a',  0xFEFF,
                                       0xFFFE, 0xFFFF, u'表', u'ソ',  u'。', 0x7F,
                                       0x80,   0x7FF,  0x800, 0xD7FF, 0xE000};
  for (int round = 0; round < 500; ++round) {
    std::vector<char16_t> units;
    std::size_t length = random() % 200;
    // A pair adds two units at once, so the text may end one unit longer than `length`.
    while (units.size() < length) {
      switch (random() % 3) {
        case 0:
          units.push_back(usual[random() % usual.size()]);
          break;
        case 1:
          // High and low halves are pushed together, D800 to DBFF and then DC00 to DFFF, so the
          // text stays well formed.
          units.push_back(static_cast<char16_t>(0xD800 + random() % 0x400));
          units.push_back(static_cast<char16_t>(0xDC00 + random() % 0x400));
          break;
        default: {
          char16_t unit = static_cast<char16_t>(random() % 0x10000);
          // A lone surrogate would make the conversion refuse the text; it is dropped and the loop
          // draws again.
          if (unit < 0xD800 || unit > 0xDFFF) units.push_back(unit);
        }
      }
    }
    for (bool bigEndian : {false, true}) {
      std::string bytes = Units(units, bigEndian);
      std::optional<std::string> utf8 = Utf16ToUtf8(bytes, bigEndian);
      ASSERT_TRUE(utf8.has_value()) << "round " << round;
      // The round trip alone would miss an error that both directions share; iconv's result
      // catches it.
      EXPECT_EQ(IconvText("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE", bytes), *utf8);
      ASSERT_EQ(Utf8ToUtf16(*utf8, bigEndian), bytes) << "round " << round;
    }
  }
}

TEST(Utf8ToUtf16Test, InvalidBytesBecomeReplacementCharacters) {
  // ED A0 80 would encode the surrogate D800, so each of its three bytes gets its own replacement
  // character.
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b\xED\xA0\x80"
                        "c",
                        false),
            Units({u'a', 0xFFFD, u'b', 0xFFFD, 0xFFFD, 0xFFFD, u'c'}, false));
  EXPECT_EQ(Utf8ToUtf16("\xE3\x81", true), Units({0xFFFD, 0xFFFD}, true));
}

struct DisplayCase {
  CodePageKind from, to;
  std::string text;
  std::string expected;
};

TEST(ConvertForDisplayTest, MarksWhatDoesNotConvertAndKeepsTheRest) {
  using enum CodePageKind;
  const std::string replacement = "\xEF\xBF\xBD";
  // The mark depends on the target: U+FFFD for UTF-8, "?" for the others. A two-byte character
  // without a mapping, such as 85 40, gets one mark, not two.
  const DisplayCase cases[] = {
      {Cp932, Utf8, "\x83\x5C\x95\x5C\\\r\n", "ソ表\\\r\n"},
      {Cp932, Utf8,
       "a\xA0"
       "b\x85\x40"
       "c",
       "a" + replacement + "b" + replacement + "c"},
      {Cp932, Utf8, "a\x83", "a" + replacement},          // cut at the end
      {Cp932, EucJp, "\x82\xA0\x87\x40x", "\xA4\xA2?x"},  // ① has no EUC-JP form
      {EucJp, Cp932,
       "\xA4\xA2\xFF"
       "x",
       "\x82\xA0?x"},
      {Utf8, Cp932,
       "😀検索\xFF"
       "x",
       "?\x8C\x9F\x8D\xF5?x"},
      {EucJp, Utf8, "\x8F\xB0\xA1", "丂"},  // JIS X 0212
      {Utf8, Utf8, "a\xFF", "a\xFF"},       // the same code page: as it is
      {Cp932, Cp932, "\x83", "\x83"},
      {Cp932, SingleByte,
       "a\x82\xA0"
       "b",
       "a?b"},
  };
  for (const DisplayCase& c : cases) {
    EXPECT_EQ(ConvertForDisplay(c.text, c.from, c.to), c.expected)
        << CodePageIconvName(c.from) << " to " << CodePageIconvName(c.to) << ": "
        << testing::PrintToString(c.text);
  }
}

struct ExactCase {
  CodePageKind from, to;
  std::string text;
  bool ok;
  std::string expected;  // the text when ok, else the character that failed
};

TEST(ConvertExactlyTest, ConvertsWholeOrNamesTheFirstCharacterThatFails) {
  using enum CodePageKind;
  // A failing character is reported in the bytes of the source code page, and only the first one:
  // 😀 is named, 🙂 is not.
  const ExactCase cases[] = {
      {Utf8, Cp932, "ソ表能\\", true, "\x83\x5C\x95\x5C\x94\x5C\\"},
      {Utf8, EucJp, "ソ表", true, "\xA5\xBD\xC9\xBD"},
      {Utf8, Cp932, "検索😀と🙂", false, "😀"},
      {Utf8, Cp932,
       "ab\xFF"
       "c",
       false, "\xFF"},                             // no character of UTF-8
      {Utf8, Cp932, "ab\xE3\x81", false, "\xE3"},  // cut at the end
      {Cp932, EucJp, "\x82\xA0\x87\x40", false, "\x87\x40"},
      {Cp932, Utf8, "\x82\xA0\x87\x40", true, "あ①"},
      {EucJp, Utf8, "\xA4\xA2", true, "あ"},
      {Cp932, Cp932, "\x83", true, "\x83"},  // the same code page: unchanged
      {Utf8, Cp932, "", true, ""},
  };
  for (const ExactCase& c : cases) {
    ExactConversion result = ConvertExactly(c.text, c.from, c.to);
    SCOPED_TRACE(std::string(CodePageIconvName(c.from)) + " to " + CodePageIconvName(c.to) + ": " +
                 testing::PrintToString(c.text));
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(c.ok ? result.text : result.unencodable, c.expected);
    // The field that does not apply must be empty, so a failure after "ab" leaves no partial text
    // behind.
    EXPECT_EQ(c.ok ? result.unencodable : result.text, "");
  }
}

}  // namespace
}  // namespace talve
