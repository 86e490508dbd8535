#include "encoding_detect.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codepage.h"
#include "support/iconv_text.h"

namespace talve {
namespace {

constexpr CodePageKind kSystems[] = {CodePageKind::Utf8, CodePageKind::Cp932, CodePageKind::EucJp,
                                     CodePageKind::SingleByte};

// ソ, 表 and 能 end in 0x5C in CP932.
const std::string kJapanese =
    "日本語のテキスト。カタカナとひらがな\r\n表示能力ソ\\ 検索と置換、ＡＢＣ abc\r\n";

struct Fixture {
  const char* name;
  const char* iconvName;
  std::string bom;
  FileEncoding expected;
};

const Fixture kFixtures[] = {
    {"UTF-8", "UTF-8", "", FileEncoding::Utf8},
    {"UTF-8 BOM", "UTF-8", "\xEF\xBB\xBF", FileEncoding::Utf8Bom},
    {"CP932", "CP932", "", FileEncoding::Cp932},
    {"EUC-JP", "EUC-JP", "", FileEncoding::EucJp},
    {"UTF-16LE", "UTF-16LE", "\xFF\xFE", FileEncoding::Utf16Le},
    {"UTF-16BE", "UTF-16BE", "\xFE\xFF", FileEncoding::Utf16Be},
};

// The fixture text in the fixture's encoding, repeated to at least `minimumBytes`.
std::string Encoded(const Fixture& fixture, std::size_t minimumBytes = 0) {
  std::string once = IconvText(fixture.iconvName, "UTF-8", kJapanese);
  std::string bytes = fixture.bom + once;
  while (bytes.size() < minimumBytes) bytes += once;
  return bytes;
}

const char* Name(CodePageKind kind) { return CodePageIconvName(kind); }

class FixtureDetectTest : public testing::TestWithParam<Fixture> {};

TEST_P(FixtureDetectTest, WholeFileUnderEverySystemCodePage) {
  const Fixture& fixture = GetParam();
  std::string bytes = Encoded(fixture);
  for (CodePageKind system : kSystems) {
    EXPECT_EQ(DetectEncoding(bytes, system, true), fixture.expected) << Name(system);
  }
}

// The walk's first block of a longer file ends wherever 64 KiB end, here
// inside a character of the encoding.
TEST_P(FixtureDetectTest, FirstBlockCutInsideACharacter) {
  const Fixture& fixture = GetParam();
  std::string bytes = Encoded(fixture, 70 * 1024);
  std::size_t cut = 64 * 1024 + 1;  // inside a UTF-16 code unit
  if (!IsUtf16(fixture.expected)) {
    CodePageKind kind = MatchCodePage(fixture.expected, CodePageKind::Utf8);
    std::size_t boundary = fixture.bom.size();
    while (boundary < bytes.size()) {
      std::size_t length = CharLengthIn(kind, bytes.data() + boundary, bytes.size() - boundary);
      if (boundary + length > 64 * 1024 && length > 1) break;
      boundary += length;
    }
    ASSERT_LT(boundary, bytes.size());
    cut = boundary + 1;
  }
  std::string block = bytes.substr(0, cut);
  for (CodePageKind system : kSystems) {
    EXPECT_EQ(DetectEncoding(block, system, false), fixture.expected) << Name(system);
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, FixtureDetectTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == '-' || c == ' ') c = '_';
                           }
                           return name;
                         });

// The first 64 KiB are ASCII, the text comes after them or begins in their
// last bytes.
TEST(DetectEncodingTest, AsciiFirstBlockThenText) {
  constexpr std::size_t kBlock = 64 * 1024;
  for (const Fixture& fixture : {kFixtures[0], kFixtures[2], kFixtures[3]}) {
    for (std::size_t early = 0; early <= 2; ++early) {
      std::string file(kBlock - early, 'a');
      for (std::size_t i = 79; i < file.size(); i += 80) file[i] = '\n';
      file += Encoded(fixture);
      std::string_view first = std::string_view(file).substr(0, kBlock);
      std::string_view second = std::string_view(file).substr(kBlock);
      for (CodePageKind system : kSystems) {
        SCOPED_TRACE(std::string(fixture.name) + " under " + Name(system) + ", text " +
                     std::to_string(early) + " bytes early");
        EXPECT_EQ(DetectEncoding(first, system, false), FileEncoding::Ascii);
        EXPECT_EQ(DetectEncoding(second, system, true, BlockPlace::AfterAscii), fixture.expected);
      }
    }
  }
}

struct BlockCase {
  std::string bytes;
  BlockPlace place;
  FileEncoding expected;
};

// Byte order marks count at the start of a file only.
TEST(DetectEncodingTest, ByteOrderMarksAtTheStartOnly) {
  const BlockCase cases[] = {
      {"\xEF\xBB\xBF", BlockPlace::FileStart, FileEncoding::Utf8Bom},
      {"\xEF\xBB\xBF"
       "abc",
       BlockPlace::FileStart, FileEncoding::Utf8Bom},
      {"\xFF\xFE", BlockPlace::FileStart, FileEncoding::Utf16Le},
      {"\xFE\xFF\x00"
       "a",
       BlockPlace::FileStart, FileEncoding::Utf16Be},
      {"\xEF\xBB", BlockPlace::FileStart, FileEncoding::Cp932},  // a cut mark is no mark
      {"\xEF\xBB\xBF"
       "日本語",
       BlockPlace::AfterAscii, FileEncoding::Utf8},
      {"\xFF\xFE"
       "a\0b\0",
       BlockPlace::AfterAscii, FileEncoding::System},
      {"", BlockPlace::FileStart, FileEncoding::Ascii},
      {std::string("a\0\x7F\r\n", 5), BlockPlace::FileStart, FileEncoding::Ascii},
  };
  for (const BlockCase& c : cases) {
    EXPECT_EQ(DetectEncoding(c.bytes, CodePageKind::SingleByte, true, c.place), c.expected)
        << testing::PrintToString(c.bytes);
  }
}

std::string Repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct AmbiguousCase {
  const char* what;
  std::string bytes;
  FileEncoding underUtf8, underCp932, underEucJp, underSingleByte;
};

// Bytes that are text in both Shift_JIS and EUC-JP: the likelier reading, and
// the system code page (else Shift_JIS) where neither is likelier.
TEST(DetectEncodingTest, ShiftJisOrEucJp) {
  using enum FileEncoding;
  const AmbiguousCase cases[] = {
      {"level-2 kanji in both", "\xE0\xA1", Cp932, Cp932, EucJp, Cp932},
      {"level-2 kanji in both, twice", "\xE4\xE4\xE4\xE4", Cp932, Cp932, EucJp, Cp932},
      {"EUC hiragana, CP932 half-width", "\xA4\xA2\xA4\xA4", EucJp, EucJp, EucJp, EucJp},
      {"EUC level-1 kanji", "\xB0\xA1", EucJp, EucJp, EucJp, EucJp},
      {"CP932 half-width katakana", "\xB1\xB2", EucJp, EucJp, EucJp, EucJp},
      {"CP932 hiragana", "\x82\xA0\x82\xA2", Cp932, Cp932, Cp932, Cp932},
      {"CP932 level-1 kanji", "\x88\x9F", Cp932, Cp932, Cp932, Cp932},
      {"CP932 IBM row, EUC user row", "\xFA\xFA", Cp932, Cp932, Cp932, Cp932},
      {"kanji then EUC kana", "\xE0\xA1\xA4\xA2", EucJp, EucJp, EucJp, EucJp},
      // Sixteen kanji in both, then a pair that only EUC-JP holds (a user row).
      {"fewer invalid bytes", Repeated("\xE0\xA1", 16) + "\xFD\xFD", EucJp, EucJp, EucJp, EucJp},
  };
  for (const AmbiguousCase& c : cases) {
    const FileEncoding expected[] = {c.underUtf8, c.underCp932, c.underEucJp, c.underSingleByte};
    for (std::size_t i = 0; i < std::size(kSystems); ++i) {
      EXPECT_EQ(DetectEncoding(c.bytes, kSystems[i], true), expected[i])
          << c.what << " under " << Name(kSystems[i]);
    }
  }
}

struct AmbiguousValidCase {
  const char* what;
  std::string bytes;
  FileEncoding expected;
};

struct SingleByteCase {
  const char* what;
  std::string bytes;
};

// Letters of a single-byte code page before ASCII ones form double-byte
// Shift_JIS characters by chance (Latin-1 "ço" reads E7 6F): alone among
// ASCII text they are no evidence, and such a file is read in the system
// code page, where every ASCII byte is itself.
TEST(DetectEncodingTest, LettersBeforeAsciiAmongAsciiTextAreNoShiftJis) {
  const SingleByteCase cases[] = {
      {"Latin-1 name", "Written by Fran\xE7ois Pinard.\n"},
      {"Latin-1 name, twice", "by Fran\xE7ois Pinard.\n\nand Fran\xE7ois Pinard <p@x>\n"},
      {"Latin-1 month names",
       "'Janvier', 'F\xE9vrier', 'Mars', 'Ao\xFBt', 'D\xE9"
       "cembre'\n"},
      {"Latin-1, a letter before ASCII and a half-width one",
       "M\xE4rz f\xFCr den Stra\xDF"
       "enbau\n"},
      {"CP437 umlauts",
       "Gr\x81\xE1"
       "e f\x81r den Leser\n"},
      {"CP1252 quotes", "Don\x92t say \x93hello\x94 to \x93them\x94.\n"},
      {"at the very end", "Fran\xE7o"},
      // Accented letters each before one ASCII letter, side by side.
      {"Latin-1, two such letters in a row",
       "Fr\xE9"
       "d\xE9"
       "ric\n"},
      {"Latin-1, two such letters in a word",
       "Pr\xE9"
       "f\xE9"
       "rences\n"},
      {"Latin-1, two names", "Th\xE9r\xE8se Martin et H\xE9l\xE8ne\n"},
      {"Latin-1, after a letter that is half-width katakana", "Hann heitir \xDE\xF3r\xF0ur.\n"},
  };
  const FileEncoding expected[] = {FileEncoding::Utf8, FileEncoding::Cp932, FileEncoding::EucJp,
                                   FileEncoding::System};
  for (const SingleByteCase& c : cases) {
    for (std::size_t i = 0; i < std::size(kSystems); ++i) {
      EXPECT_EQ(DetectEncoding(c.bytes, kSystems[i], true), expected[i])
          << c.what << " under " << Name(kSystems[i]);
    }
  }
}

// Japanese characters whose second byte is ASCII stand beside others, and
// keep a file in Shift_JIS, at the end of a block too.
TEST(DetectEncodingTest, ShiftJisCharactersWithAsciiSecondBytesInAWord) {
  const SingleByteCase cases[] = {
      {"katakana and kanji", IconvText("CP932", "UTF-8", "アイウ\nソ表能\n")},
      {"one word", IconvText("CP932", "UTF-8", "key: テスト")},
      {"words, then one alone", IconvText("CP932", "UTF-8", "日本語のソフトウェア and 表\n")},
      {"two letters", IconvText("CP932", "UTF-8", "ＡＢ")},
      // Level-2 kanji read E0 and up with an ASCII second byte, as an accented
      // letter and the next would; beside other Japanese they are no letters.
      {"level-2 kanji beside level-1", IconvText("CP932", "UTF-8", "澤田 濱口\n")},
      {"level-2 kanji in a row beside kana", IconvText("CP932", "UTF-8", "漓澆の話\n")},
  };
  for (const SingleByteCase& c : cases) {
    for (CodePageKind system : kSystems) {
      EXPECT_EQ(DetectEncoding(c.bytes, system, true), FileEncoding::Cp932)
          << c.what << " under " << Name(system);
    }
  }
  // A block that ends after あ and a lone ソ: whether ソ stands alone is told
  // by the next block; at the end of the file it does.
  std::string cut = IconvText("CP932", "UTF-8", "abc あ ソ");
  EXPECT_EQ(DetectEncoding(cut, CodePageKind::Utf8, false), FileEncoding::Cp932);
  EXPECT_EQ(DetectEncoding(cut, CodePageKind::Utf8, true), FileEncoding::Utf8);
}

// A file that is valid in one of Shift_JIS and EUC-JP and has invalid bytes
// in the other is read in the valid one, though the other's characters look
// more like Japanese (JIS X 0212 scores nothing).
TEST(DetectEncodingTest, ValidInOneCodePageOnly) {
  const AmbiguousValidCase cases[] = {
      {"EUC-JP, JIS X 0212 only", "U \x8F\xA6\xE1\n" + Repeated("U \x8F\xA7\xC2\n", 10),
       FileEncoding::EucJp},
      {"EUC-JP, JIS X 0212, more lines", "U \x8F\xA6\xE1\n" + Repeated("U \x8F\xA7\xC2\n", 100),
       FileEncoding::EucJp},
      {"EUC-JP, JIS X 0212 beside kanji", Repeated("\x8F\xB0\xA1\xB0\xA1 ", 20) + "\xE0\xFE",
       FileEncoding::EucJp},
      // Half-width katakana, EUC-JP's hiragana, then あ, which only CP932 holds.
      {"CP932, half-width katakana", Repeated("\xA4\xA2", 20) + "\x82\xA0", FileEncoding::Cp932},
  };
  for (const AmbiguousValidCase& c : cases) {
    for (CodePageKind system : kSystems) {
      EXPECT_EQ(DetectEncoding(c.bytes, system, true), c.expected)
          << c.what << " under " << Name(system);
    }
  }
}

std::string WithStrayBytes(const std::string& text, const std::vector<std::string>& strays) {
  std::string out;
  std::size_t step = text.size() / (strays.size() + 1);
  std::size_t from = 0;
  for (const std::string& stray : strays) {
    std::size_t at = from + step;
    while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) ++at;  // boundary
    out += text.substr(from, at - from) + stray;
    from = at;
  }
  return out + text.substr(from);
}

struct StrayCase {
  const char* what;
  std::string bytes;
  FileEncoding expected;
};

// At most one invalid byte for every eight valid characters keeps a code page.
TEST(DetectEncodingTest, StrayBytesAmongValidCharacters) {
  std::string utf8 = kJapanese + kJapanese;
  std::string cp932 = IconvText("CP932", "UTF-8", utf8);
  std::string eucJp = IconvText("EUC-JP", "UTF-8", utf8);
  std::string manyUtf8;
  while (manyUtf8.size() < 64 * 1024) manyUtf8 += WithStrayBytes(kJapanese, {"\xFF"});
  const StrayCase cases[] = {
      {"UTF-8, four stray bytes", WithStrayBytes(utf8, {"\xFF", "\x80", "\xE3", "\xC0\xAF"}),
       FileEncoding::Utf8},
      {"UTF-8, one stray byte in every line, 64 KiB", manyUtf8, FileEncoding::Utf8},
      {"eight valid, one invalid",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF", FileEncoding::Utf8},
      {"CP932, three stray bytes", WithStrayBytes(cp932, {"\x80", "\xA0", "\xFD"}),
       FileEncoding::Cp932},
      {"EUC-JP, three stray bytes", WithStrayBytes(eucJp, {"\x80", "\xFF", "\x8E"}),
       FileEncoding::EucJp},
  };
  for (const StrayCase& c : cases) {
    for (CodePageKind system : kSystems) {
      EXPECT_EQ(DetectEncoding(c.bytes, system, true), c.expected)
          << c.what << " under " << Name(system);
    }
  }
  std::string sevenValid = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF";
  EXPECT_NE(DetectEncoding(sevenValid, CodePageKind::SingleByte, true), FileEncoding::Utf8);
}

// Nothing that is text: the system code page's own encoding.
TEST(DetectEncodingTest, BinaryDataGivesTheSystemEncoding) {
  std::vector<std::string> blocks = {"\x80", "\xFF\xFF\xFF\x80\x80\xA0", "\x80\xFF\xA0\xFD"};
  std::mt19937 random(20240601);
  for (int i = 0; i < 50; ++i) {
    std::string junk(64 * 1024, '\0');
    for (char& byte : junk) byte = static_cast<char>(random() & 0xFF);
    junk[0] = '\0';  // no byte order mark by chance
    blocks.push_back(junk);
  }
  // Valid CP932 characters, each followed by a NUL byte.
  std::string cp932 = IconvText("CP932", "UTF-8", kJapanese), withNul;
  for (std::size_t i = 0; i < cp932.size();) {
    std::size_t length = CharLengthIn(CodePageKind::Cp932, cp932.data() + i, cp932.size() - i);
    withNul += cp932.substr(i, length) + '\0';
    i += length;
  }
  blocks.push_back(withNul);
  const FileEncoding expected[] = {FileEncoding::Utf8, FileEncoding::Cp932, FileEncoding::EucJp,
                                   FileEncoding::System};
  for (const std::string& block : blocks) {
    for (std::size_t i = 0; i < std::size(kSystems); ++i) {
      EXPECT_EQ(DetectEncoding(block, kSystems[i], true), expected[i])
          << Name(kSystems[i]) << " block of " << block.size() << " bytes";
      EXPECT_EQ(SystemEncoding(kSystems[i]), expected[i]);
    }
  }
}

struct CutCase {
  const char* what;
  std::string bytes;
  FileEncoding expected;  // while more of the file follows
};

// A character cut off by the end of a block is no error until the file ends:
// there the same bytes read otherwise.
TEST(DetectEncodingTest, CharacterCutAtTheEndOfTheBlock) {
  const CutCase cases[] = {
      {"UTF-8 あ, then two bytes of three", "\xE3\x81\x82\xE3\x81", FileEncoding::Utf8},
      {"UTF-8, three bytes of an emoji", "\xE3\x81\x82\xF0\x9F\x98", FileEncoding::Utf8},
      {"CP932 あい, then a lead byte", "\x82\xA0\x82\xA2\x82", FileEncoding::Cp932},
      {"EUC-JP あい, then a lead byte", "\xA4\xA2\xA4\xA4\xA4", FileEncoding::EucJp},
      {"EUC-JP あ, then two bytes of three", "\xA4\xA2\x8F\xB0", FileEncoding::EucJp},
      // Bytes above 0x7F only in the last three: the next block decides.
      {"ASCII, then a cut character", "abc\xE3\x81", FileEncoding::Ascii},
      {"ASCII, then a CP932 lead byte", "abc\x82", FileEncoding::Ascii},
      {"ASCII, then あ", "abc\xE3\x81\x82", FileEncoding::Ascii},
  };
  for (const CutCase& c : cases) {
    EXPECT_EQ(DetectEncoding(c.bytes, CodePageKind::SingleByte, false), c.expected) << c.what;
    EXPECT_NE(DetectEncoding(c.bytes, CodePageKind::SingleByte, true), c.expected) << c.what;
  }
}

// Every end of a block, in buffers of their exact size, so that the address
// sanitizer sees any read past the block: lead bytes of every code page last.
TEST(DetectEncodingTest, ReadsNothingPastTheBlock) {
  std::mt19937 random(5);
  const unsigned char bytes[] = {0x41, 0x82, 0x83, 0x8E, 0x8F, 0xA4, 0xB1, 0xC3,
                                 0xE0, 0xE3, 0xED, 0xF0, 0xF4, 0xFA, 0xFE, 0xFF};
  for (int round = 0; round < 2000; ++round) {
    std::size_t size = random() % 12;
    auto block = std::make_unique<char[]>(size);
    for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<char>(bytes[random() % 16]);
    for (bool endOfFile : {false, true}) {
      for (BlockPlace place : {BlockPlace::FileStart, BlockPlace::AfterAscii}) {
        DetectEncoding(std::string_view(block.get(), size), CodePageKind::Utf8, endOfFile, place);
      }
    }
  }
}

TEST(EncodingHelpersTest, BomLengthAndFirstNonAscii) {
  EXPECT_EQ(BomLength(FileEncoding::Utf8Bom), 3u);
  EXPECT_EQ(BomLength(FileEncoding::Utf16Le), 2u);
  EXPECT_EQ(BomLength(FileEncoding::Utf16Be), 2u);
  for (FileEncoding none : {FileEncoding::Ascii, FileEncoding::System, FileEncoding::Utf8,
                            FileEncoding::Cp932, FileEncoding::EucJp}) {
    EXPECT_EQ(BomLength(none), 0u);
  }
  // Every offset and every length around the eight-byte and 32-byte steps.
  for (std::size_t size = 0; size <= 80; ++size) {
    for (std::size_t high = 0; high <= size; ++high) {
      std::string text(size, 'x');
      if (high < size) text[high] = '\x80';
      ASSERT_EQ(FirstNonAscii(text), high) << size;
    }
  }
}

}  // namespace
}  // namespace talve
