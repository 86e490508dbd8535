/*
 * Checks the text form of a registry tree in both directions: RegTree values go through
 * FormatRegFile to text, and ParseRegFile turns text back into a tree plus a damaged flag.
 * SampleTree supplies the awkward values that the round-trip, layout and cut-file tests share.
 * Other tests feed hand-written files to the parser: other encodings, deletion entries and a table
 * of faults. Throughout, a fault must set the flag without costing the sound values around it,
 * unless the header itself is wrong or the file is too big.
 */
#include "reg_file_format.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace talve {
namespace {

// Passed to both the writer and the parser. A section under another root counts as damage, as the
// ForeignRoot case shows.
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";

// Repeatable filler: with seed 5 it starts 5, 42, 79. As 37 is odd, 256 steps pass through all 256
// byte values, so the 2328-byte value puts each of them through the hex form.
std::string Bytes(std::size_t count, unsigned seed) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += static_cast<char>((i * 37 + seed) & 0xFF);
  return out;
}

// A text value as stored: the text and its NUL.
std::string Sz(const std::string& text) { return text + '\0'; }

// A tree with every kind of value the store must keep exactly.
RegTree SampleTree() {
  RegTree tree;
  tree.SetValue("SoftWare\\KOVA\\TALVE", "Config", 3, Bytes(2328, 1));
  tree.SetValue("SoftWare\\KOVA\\TALVE", "SearchList", 3, Bytes(97, 5));
  tree.SetValue("SoftWare\\KOVA\\TALVE", "Empty", 3, "");
  tree.SetValue("SoftWare\\KOVA\\TALVE", "", 1, Sz("default text"));
  tree.SetValue("SoftWare\\KOVA\\TALVE", "quote\"and\\slash", 1, Sz("C:\\Program Files\\\"x\" %1"));
  // Values with a NUL inside need the explicit length, since a std::string made from a bare
  // literal stops at the first NUL.
  tree.SetValue("SoftWare\\KOVA\\TALVE", "lines", 1, std::string("a\r\nb\0", 5));
  tree.SetValue("SoftWare\\KOVA\\TALVE", "inner nul", 1, std::string("a\0b\0", 4));
  tree.SetValue("SoftWare\\KOVA\\TALVE", "no nul", 1, "abc");
  // Not valid UTF-8: 0x8A can't start a character, so this text can't be written between quotes in
  // a UTF-8 file.
  tree.SetValue("SoftWare\\KOVA\\TALVE", "sjis", 1, std::string("\x8A\xD6\x98\x41\0", 5));
  tree.SetValue("SoftWare\\KOVA\\TALVE", "日本語", 1, Sz("関連づけられたｱﾌﾟﾘｹｰｼｮﾝ"));
  tree.SetValue("SoftWare\\KOVA\\TALVE", "multi", 7, std::string("a\0b\0\0", 5));
  tree.SetValue("SoftWare\\KOVA\\TALVE", "big type", 0x7fffffff, "\x01");
  // Differs in case from the "SoftWare" above, so it joins that same key and takes over its
  // spelling.
  tree.SetValue("Software\\Classes\\.txt", "", 1, Sz("txtfile"));
  // The empty path is the root key itself, which can hold values too.
  tree.SetValue("", "at root", 3, "\xff");
  return tree;
}

TEST(RegFileFormat, RoundTripKeepsEveryValueAndTheBytesOfTheFile) {
  RegTree tree = SampleTree();
  std::string text = FormatRegFile(tree, kRoot);
  RegParseResult parsed = ParseRegFile(text, kRoot);
  EXPECT_FALSE(parsed.damaged) << text;
  EXPECT_TRUE(parsed.tree == tree) << text;
  // Formatting the parsed tree must give the same bytes, so the spelling and order of entries also
  // have to survive the trip.
  EXPECT_EQ(FormatRegFile(parsed.tree, kRoot), text);
}

TEST(RegFileFormat, FileIsReadableText) {
  std::string text = FormatRegFile(SampleTree(), kRoot);
  // rfind from position 0 can match only at the start, so this is a "starts with" check.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SoftWare\\KOVA\\TALVE]\n"), std::string::npos);
  // No value was set on this key; it has a section because it is a parent of TALVE.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SoftWare\\KOVA]\n"), std::string::npos);
  EXPECT_NE(text.find("@=\"default text\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"quote\\\"and\\\\slash\"=\"C:\\\\Program Files\\\\\\\"x\\\" %1\"\n"),
            std::string::npos);
  EXPECT_NE(text.find("\"日本語\"=\"関連づけられたｱﾌﾟﾘｹｰｼｮﾝ\"\n"), std::string::npos);
  // Texts whose bytes would not survive quoting go as hex(1).
  EXPECT_NE(text.find("\"lines\"=hex(1):61,0d,0a,62,00\n"), std::string::npos);
  EXPECT_NE(text.find("\"inner nul\"=hex(1):61,00,62,00\n"), std::string::npos);
  // Quoted text implies a closing NUL. This value has none, so quoting it would add a byte on
  // reading back.
  EXPECT_NE(text.find("\"no nul\"=hex(1):61,62,63\n"), std::string::npos);
  EXPECT_NE(text.find("\"sjis\"=hex(1):8a,d6,98,41,00\n"), std::string::npos);
  EXPECT_NE(text.find("\"multi\"=hex(7):61,00,62,00,00\n"), std::string::npos);
  EXPECT_NE(text.find("\"big type\"=hex(7fffffff):01\n"), std::string::npos);
  // Plain hex: stands for type 3; other types written as hex carry their number, in hex digits, in
  // the brackets.
  EXPECT_NE(text.find("\"Empty\"=hex:\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The limit counts bytes, not characters. Config alone needs nearly 7000 characters of hex, so
    // it has to be split over continued lines.
    EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST(RegFileFormat, KeysAndNamesIgnoreLetterCaseAndKeepTheFirstSpelling) {
  RegTree tree;
  tree.SetValue("SoftWare\\KOVA\\TALVE", "Config", 3, "a");
  tree.SetValue("SOFTWARE\\kova\\talve", "CONFIG", 3, "b");
  // Only "Other" is new here; the parents keep the spelling they were first given, as the last
  // check shows.
  tree.Create("software\\kova\\Other");
  ASSERT_NE(tree.Find("software\\KOVA\\talve"), nullptr);
  const RegKeyData& key = *tree.Find("software\\kova\\talve");
  EXPECT_EQ(key.path, "SoftWare\\KOVA\\TALVE");
  ASSERT_EQ(key.values.size(), 1u);
  // The map is keyed by the folded name, so the spelling to show is kept inside the value.
  EXPECT_EQ(key.values.begin()->second.name, "Config");
  EXPECT_EQ(key.values.begin()->second.data, "b");
  EXPECT_EQ(tree.Find("software\\kova\\other")->path, "SoftWare\\KOVA\\Other");
}

// The platform's own editor writes UTF-16LE with a BOM and CR LF.
TEST(RegFileFormat, ReadsUtf16WithBomAndCrLf) {
  std::string utf8 =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\.txt]\r\n"
      "@=\"txtfile\"\r\n"
      "\"Content Type\"=\"text/plain\"\r\n"
      "\"名前\"=\"テキスト 🙂\"\r\n"
      "\"Count\"=dword:0000002a\r\n"
      "\"Long\"=hex:01,02,\\\r\n"
      "  03,04\r\n\r\n";
  std::string utf16 = "\xFF\xFE";
  // Convert by hand: the test text is ASCII plus a few BMP characters and one pair.
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code;
    // The lead byte tells the length of the UTF-8 sequence, and the masks below strip its length
    // bits. For 名 (E5 90 8D) that leaves 5, then 0x150, then 0x540D, as each further byte adds six
    // bits.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    code = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < len; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    i += len;
    // Appends one 16-bit unit, low byte first, to match the FF FE mark at the start.
    auto unit = [&](std::uint32_t u) {
      utf16 += static_cast<char>(u & 0xFF);
      utf16 += static_cast<char>(u >> 8);
    };
    // Characters above U+FFFF need a surrogate pair. 🙂 is U+1F642: less 0x10000 that is 0xF642,
    // giving D83D from the upper bits and DE42 from the lower ten.
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  // The same content as plain UTF-8, as UTF-16LE and as UTF-8 with a BOM must give the same
  // values.
  for (const std::string& file : {utf8, utf16, "\xEF\xBB\xBF" + utf8}) {
    RegParseResult parsed = ParseRegFile(file, kRoot);
    EXPECT_FALSE(parsed.damaged);
    const RegKeyData* key = parsed.tree.Find("software\\classes\\.TXT");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values.at("").data, Sz("txtfile"));
    EXPECT_EQ(key->values.at("content type").data, Sz("text/plain"));
    EXPECT_EQ(key->values.at("名前").data, Sz("テキスト 🙂"));
    EXPECT_EQ(key->values.at("count").type, kRegTypeDword);
    // A dword is stored as four bytes, lowest first, so 0000002a becomes 2a 00 00 00.
    EXPECT_EQ(key->values.at("count").data, std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(key->values.at("long").data, "\x01\x02\x03\x04");
  }
}

TEST(RegFileFormat, DeletionEntriesAreApplied) {
  // Entries apply in file order: the second A\B section adds to the first instead of replacing it,
  // so "y" stays when "x" is deleted.
  RegParseResult parsed = ParseRegFile(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\A\\B]\n\"x\"=hex:01\n\"y\"=hex:02\n\n"
      "[HKEY_CURRENT_USER\\A\\B\\C]\n\n[HKEY_CURRENT_USER\\A B]\n\n"
      "[HKEY_CURRENT_USER\\A\\B]\n\"x\"=-\n\n"
      "[-HKEY_CURRENT_USER\\a\\b\\c]\n",
      kRoot);
  EXPECT_FALSE(parsed.damaged);
  ASSERT_NE(parsed.tree.Find("A\\B"), nullptr);
  EXPECT_EQ(parsed.tree.Find("A\\B")->values.count("x"), 0u);
  EXPECT_EQ(parsed.tree.Find("A\\B")->values.count("y"), 1u);
  EXPECT_EQ(parsed.tree.Find("A\\B\\C"), nullptr);
  // "A B" is a key of its own beside A, not one below it, so the deletions leave it alone.
  EXPECT_NE(parsed.tree.Find("A B"), nullptr);
}

struct DamageCase {
  // Also becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* label;
  std::string file;
  bool keepsGood;  // the value "good" before and "after" behind the fault are read
};

class RegFileDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RegFileDamage, ReadsWhatItCanAndSaysItIsDamaged) {
  const DamageCase& c = GetParam();
  RegParseResult parsed = ParseRegFile(c.file, kRoot);
  EXPECT_TRUE(parsed.damaged);
  const RegKeyData* key = parsed.tree.Find("K");
  if (c.keepsGood) {
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values.count("good"), 1u);
    EXPECT_EQ(key->values.count("after"), 1u);
    EXPECT_EQ(key->values.count("bad"), 0u);
  } else {
    // With a wrong header nothing after it is read, even where a well-formed section for K
    // follows.
    EXPECT_EQ(key, nullptr);
  }
}

// Puts a fault between two sound values. The middle must end its own line, and if it opens another
// section it must come back to K, or "after" would land elsewhere.
std::string Around(const std::string& middle) {
  return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"good\"=hex:01\n" +
         middle + "\"after\"=hex:02\n";
}

// Literals are split after an escape where the next character would otherwise be read as part of
// it, as in \0 followed by 1. NoLastLineEnd keeps "after" although its line is unfinished, yet the
// file still counts as damaged. Huge is one byte over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegFileDamage,
    ::testing::Values(
        DamageCase{"WrongHeader", "REGEDIT5\n[HKEY_CURRENT_USER\\K]\n\"good\"=hex:01\n", false},
        DamageCase{"Garbage",
                   std::string("\x7f"
                               "ELF\x02\x01\x01\0\0\0",
                               10),
                   false},
        DamageCase{"GarbageLine", Around("this is not a value\n"), true},
        DamageCase{"NulByte",
                   Around(std::string("\"bad\"=hex:0\0"
                                      "1\n",
                                      14)),
                   true},
        DamageCase{"BadHexDigit", Around("\"bad\"=hex:0g\n"), true},
        DamageCase{"OneDigit", Around("\"bad\"=hex:01,2\n"), true},
        DamageCase{"TrailingComma", Around("\"bad\"=hex:01,\n"), true},
        DamageCase{"UnclosedQuote", Around("\"bad\"=\"abc\n"), true},
        DamageCase{"UnknownEscape", Around("\"bad\"=\"a\\nb\"\n"), true},
        DamageCase{"UnknownType", Around("\"bad\"=qword:01\n"), true},
        DamageCase{"BadTypeNumber", Around("\"bad\"=hex(1x):01\n"), true},
        DamageCase{"TooLongDword", Around("\"bad\"=dword:123456789\n"), true},
        DamageCase{"ForeignRoot",
                   Around("[HKEY_LOCAL_MACHINE\\K]\n\"bad\"=hex:01\n[HKEY_CURRENT_USER\\K]\n"),
                   true},
        DamageCase{"EmptyKeyPart",
                   Around("[HKEY_CURRENT_USER\\K\\\\L]\n\"bad\"=hex:01\n[HKEY_CURRENT_USER\\K]\n"),
                   true},
        DamageCase{"ValueBeforeKey",
                   "Windows Registry Editor Version 5.00\n\"bad\"=hex:01\n"
                   "[HKEY_CURRENT_USER\\K]\n\"good\"=hex:01\n\"after\"=hex:02\n",
                   true},
        DamageCase{"NoLastLineEnd", Around("").substr(0, Around("").size() - 1), true},
        DamageCase{"Huge", std::string(kRegFileMaxBytes + 1, ' '), false}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.label; });

// The file ends in a line break, but the backslash promised more bytes. The value is dropped whole
// rather than kept as 01,02.
TEST(RegFileFormat, CutContinuationDropsTheValue) {
  RegParseResult parsed = ParseRegFile(
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"good\"=hex:01\n"
      "\"bad\"=hex:01,02,\\\n",
      kRoot);
  EXPECT_TRUE(parsed.damaged);
  EXPECT_EQ(parsed.tree.Find("K")->values.count("good"), 1u);
  EXPECT_EQ(parsed.tree.Find("K")->values.count("bad"), 0u);
}

// A file cut at any byte offset (a crash mid-write of a foreign tool) reads
// without a crash, and whatever it yields is a prefix of what was stored.
TEST(RegFileFormat, FileCutAtEveryOffsetReadsSafely) {
  RegTree tree = SampleTree();
  std::string text = FormatRegFile(tree, kRoot);
  // Cut 0 gives an empty file, which is why the last check tests cut > 0 before it calls back().
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    std::string prefix = text.substr(0, cut);
    RegParseResult parsed = ParseRegFile(prefix, kRoot);
    for (const auto& [folded, key] : parsed.tree.Keys()) {
      const RegKeyData* original = tree.Find(folded);
      ASSERT_NE(original, nullptr) << "cut " << cut << ": " << folded;
      for (const auto& [name, value] : key.values) {
        auto found = original->values.find(name);
        ASSERT_NE(found, original->values.end()) << "cut " << cut << ": " << name;
        // Compares only as many bytes as were read: if "no nul" comes back as "ab", it is checked
        // against the first two bytes of "abc".
        EXPECT_EQ(found->second.data.compare(0, value.data.size(), value.data), 0)
            << "cut " << cut << ": " << name;
      }
    }
    // A cut that ends on a line end may be whole; any other cut is noticed.
    if (cut > 0 && prefix.back() != '\n') {
      EXPECT_TRUE(parsed.damaged) << "cut " << cut;
    }
  }
}

}  // namespace
}  // namespace talve
