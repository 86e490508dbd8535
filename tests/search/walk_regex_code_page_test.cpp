// A regular expression that a file's own code page cannot express (a
// character it has no code for, a property its engine lacks) still finds
// what it means in that file: the file's pieces, cut in its own code page,
// are matched through their UTF-8 copies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/iconv_text.h"
#include "support/repeat_text.h"
#include "support/walk_fixture.h"
#include "utf8_regex_matcher.h"

namespace talve::test {
namespace {

struct PatternCase {
  const char* what;
  CodePageKind system;
  const char* fileEncoding;        // iconv name of the file's bytes
  FileEncoding encoding;           // what the walk must find it to be
  std::string text;                // UTF-8
  std::string pattern;             // UTF-8, typed in the system code page
  std::vector<std::string> lines;  // results lines expected, UTF-8
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.what; }

const std::string kNeedleText = "漢字 needle\nかな only\n";
// 1100 kanji: in Shift_JIS the line's first piece holds 1023 of them, in
// UTF-8 682, so the hit's piece number tells which code page cut it.
const std::string kLongLine = Repeat("漢", 1100) + "needle\n";

std::vector<PatternCase> PatternCases() {
  std::vector<PatternCase> cases;
  for (auto [name, encoding] :
       {std::pair{"CP932", FileEncoding::Cp932}, std::pair{"EUC-JP", FileEncoding::EucJp}}) {
    auto add = [&](const char* what, std::string pattern, std::vector<std::string> lines) {
      cases.push_back({what, CodePageKind::Utf8, name, encoding, kNeedleText, std::move(pattern),
                       std::move(lines)});
    };
    add("a property the engine lacks", "\\p{Han}", {"s.txt[1]: 漢字 needle"});
    add("a character the code page lacks, in an alternative", "é|needle",
        {"s.txt[1]: 漢字 needle"});
    add("a character the code page lacks, in a negated class", "[^é]needle",
        {"s.txt[1]: 漢字 needle"});
    add("a lacking property beside a kanji", "\\p{Greek}|字", {"s.txt[1]: 漢字 needle"});
    add("a lacking property that nothing matches", "\\p{Greek}", {});
    add("a hiragana property and a lacking character", "\\p{Hiragana}+ o|é",
        {"s.txt[2]: かな only"});
    cases.push_back({"pieces are cut in the file's code page",
                     CodePageKind::Utf8,
                     name,
                     encoding,
                     "first\n" + kLongLine,
                     "\\p{Han}needle",
                     {"s.txt[3]: " + (Repeat("漢", 77) + "needle")}});
  }
  // ① is in Shift_JIS but not in EUC-JP.
  cases.push_back({"a Shift_JIS system and an EUC-JP file",
                   CodePageKind::Cp932,
                   "EUC-JP",
                   FileEncoding::EucJp,
                   kNeedleText,
                   "①|needle",
                   {"s.txt[1]: 漢字 needle"}});
  return cases;
}

class WalkRegexCodePageTest : public ::testing::TestWithParam<PatternCase> {
 protected:
  ScopedEncodingDetection detect_{true};
};

TEST_P(WalkRegexCodePageTest, HitsComeThroughTheUtf8Copy) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regular-expression library";
  const PatternCase& c = GetParam();
  ScopedCodePage system(c.system);
  const char* systemName = CodePageIconvName(c.system);
  TempTree tree;
  tree.Write("s.txt", IconvText(c.fileEncoding, "UTF-8", c.text));
  std::vector<std::string> expected;
  for (const std::string& line : c.lines) expected.push_back(IconvText(systemName, "UTF-8", line));
  for (std::size_t block : {kDefaultScanBlockBytes, std::size_t{1}, std::size_t{7}}) {
    WalkRequest request;
    request.needle = IconvText(systemName, "UTF-8", c.pattern);
    request.options.regex = true;
    request.options.caseSensitive = true;
    request.tuning.blockBytes = block;
    WalkResult result = RunWalk(tree.Root(), request);
    std::vector<std::string> lines;
    for (const RecordedLine& line : result.lines) lines.push_back(line.text);
    EXPECT_EQ(lines, expected) << "block " << block;
    EXPECT_EQ(result.undecidedLines, 0u) << "block " << block;
    if (!expected.empty()) {
      EXPECT_EQ(result.encodings, std::vector<FileEncoding>{c.encoding}) << "block " << block;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkRegexCodePageTest, ::testing::ValuesIn(PatternCases()));

// A file read in the UTF-8 system code page whose bytes are not all valid
// UTF-8 (Latin-1 text, a cut character, an overlong form, a surrogate):
// each byte that starts no valid character is one of its own that nothing
// in an expression matches, and it hides none of the characters after it.
// Every expectation is what grep -P (and grep -E where it has the construct)
// finds in C.UTF-8 on the same bytes; in fuzzy mode, grep on the form the
// pattern folds to. The line is shown as read, the span in its bytes.
struct InvalidUtf8Case {
  const char* what;
  std::string line;  // the file's one line, without its line feed
  const char* pattern;
  bool fuzzy;
  std::optional<TextMatch> match;  // none: no hit
};

void PrintTo(const InvalidUtf8Case& c, std::ostream* os) {
  *os << c.what << ": " << c.pattern << " in " << testing::PrintToString(c.line);
}

std::vector<InvalidUtf8Case> InvalidUtf8Cases() {
  const std::string francois = "Fran\xE7ois";  // Latin-1
  return {
      {"an alternative after a Latin-1 byte", "Written by Fran\xE7ois Pinard.", "ois|xyz", false,
       TextMatch{16, 3}},
      {"a literal before one", francois, "Fran", false, TextMatch{0, 4}},
      {"a literal between two", "\xE7ois\xE7", "ois", false, TextMatch{1, 3}},
      {"the first alternative in the line",
       "abc\xE7"
       "def",
       "def|abc", false, TextMatch{0, 3}},
      {"a dot never takes one in",
       "abc\xE7"
       "def",
       "c.d", false, std::nullopt},
      {"nor does a negated class",
       "abc\xE7"
       "def",
       "c[^a]d", false, std::nullopt},
      {"nor a class escape",
       "abc\xE7"
       "def",
       "c\\Wd", false, std::nullopt},
      {"a dot alone", "\xE7", ".", false, std::nullopt},
      {"a dot after one",
       "\xE7"
       "a",
       ".", false, TextMatch{1, 1}},
      {"a negated class after one",
       "\xE7"
       "b",
       "[^a]", false, TextMatch{1, 1}},
      {"a dot and a star stop at one",
       "a\xE7\xE7"
       "b",
       "a.*b", false, std::nullopt},
      {"a dot and a star before one",
       "ab\xE7"
       "ab",
       "a.*b", false, TextMatch{0, 2}},
      {"a line start is no start after one", "\xE7ois", "^ois", false, std::nullopt},
      {"a line end is no end before one", "ois\xE7", "ois$", false, std::nullopt},
      {"the line start before one", "x\xE7", "^x", false, TextMatch{0, 1}},
      {"the line end after one", "\xE7x", "x$", false, TextMatch{1, 1}},
      {"a repeat up to the line end",
       "ab\xE7"
       "ab",
       "(ab)+$", false, TextMatch{3, 2}},
      {"an empty line is not", "\xE7", "^$", false, std::nullopt},
      {"an empty match at the line end", "\xE7", "$", false, TextMatch{1, 0}},
      {"an empty match at the line start", "\xE7", "x*", false, TextMatch{0, 0}},
      {"a word boundary after one", francois, "\\bois", false, TextMatch{5, 3}},
      {"a look-ahead sees nothing in one", francois, "n(?!o)", false, TextMatch{3, 1}},
      {"a look-ahead cannot match one", francois, "n(?=.)", false, std::nullopt},
      {"a look-behind sees nothing in one", francois, "(?<!n)ois", false, TextMatch{5, 3}},
      {"case-insensitive", francois, "(?i)OIS", false, TextMatch{5, 3}},
      {"case-insensitive with a dot", "FRAN\xE7OIS", "(?i)n.o", false, std::nullopt},
      {"a character cut short", "abc\xE3\x81x", "x", false, TextMatch{5, 1}},
      {"a dot over a character cut short", "abc\xE3\x81x", "c.x", false, std::nullopt},
      {"a line end after a character cut short", "abc\xE3\x81", "abc$", false, std::nullopt},
      {"an overlong form", "\xC0\xAFx", "x", false, TextMatch{2, 1}},
      {"a dot over an overlong form", "\xC0\xAFx", ".x", false, std::nullopt},
      {"a dot over a surrogate", "\xED\xA0\x80x", ".x", false, std::nullopt},
      {"a dot over a code point past U+10FFFF", "\xF4\x90\x80\x80x", ".x", false, std::nullopt},
      {"a dot over a byte no character starts with",
       "a\xFF"
       "b",
       "a.b", false, std::nullopt},
      {"valid characters beside", "caf\xC3\xA9 \xE9t\xE9", "é", false, TextMatch{3, 2}},
      {"a dot between valid characters and one", "caf\xC3\xA9 \xE9t\xE9", "é.t", false,
       std::nullopt},
      {"fuzzy: full-width letters", francois, "ＯＩＳ", true, TextMatch{5, 3}},
      {"fuzzy: a dot", francois, "n.o", true, std::nullopt},
      {"fuzzy: half-width kana after one", "\xC3ｱ", "ア", true, TextMatch{1, 3}},
      {"fuzzy: full-width text after one", "\xE7ＡＢ", "ab", true, TextMatch{1, 6}},
  };
}

class WalkInvalidUtf8Test : public ::testing::TestWithParam<InvalidUtf8Case> {
 protected:
  // The bytes read in the system code page, whatever encoding they might suggest.
  ScopedEncodingDetection detect_{false};
  ScopedCodePage system_{CodePageKind::Utf8};
};

TEST_P(WalkInvalidUtf8Test, FindsWhatGrepFinds) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regular-expression library";
  const InvalidUtf8Case& c = GetParam();
  TempTree tree;
  // A valid line before it: the walk screens runs of lines in one search.
  tree.Write("s.txt", "first line\n" + c.line + "\nlast line\n");
  for (std::size_t block : {kDefaultScanBlockBytes, std::size_t{1}, std::size_t{7}}) {
    WalkRequest request;
    request.needle = c.pattern;
    request.options.regex = true;
    request.options.caseSensitive = true;
    request.fuzzy = c.fuzzy;
    request.tuning.blockBytes = block;
    WalkResult result = RunWalk(tree.Root(), request);
    EXPECT_EQ(result.undecidedLines, 0u) << "block " << block;
    if (!c.match) {
      for (const RecordedLine& line : result.lines) {
        EXPECT_NE(line.at.line, 2u) << "block " << block << ": " << line.text;
      }
      continue;
    }
    const RecordedLine* hit = nullptr;
    for (const RecordedLine& line : result.lines) {
      if (line.at.line == 2) hit = &line;
    }
    ASSERT_NE(hit, nullptr) << "block " << block;
    EXPECT_EQ(hit->text, "s.txt[2]: " + c.line) << "block " << block;
    EXPECT_EQ(hit->hit.matchStart, c.match->start) << "block " << block;
    EXPECT_EQ(hit->hit.matchLength, c.match->length) << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkInvalidUtf8Test, ::testing::ValuesIn(InvalidUtf8Cases()));

// Offsets in and out are bytes of the Shift_JIS text: a match covers whole
// characters of it, and a search from an offset starts at that character.
TEST(Utf8RegexMatcherTest, OffsetsAreBytesOfTheTextAsGiven) {
  RegexBinding* regex = TestRegex();
  if (regex == nullptr) GTEST_SKIP() << "no regular-expression library";
  ScopedCodePage system(CodePageKind::Utf8);
  const std::string text = IconvText("CP932", "UTF-8", "aｱ漢字 needle\n");  // ｱ: 1 byte
  struct Case {
    const char* pattern;
    std::size_t from;
    TextMatch expected;
  };
  const Case cases[] = {
      {"\\p{Han}+", 0, {2, 4}},  {"\\p{Han}", 3, {4, 2}}, {"字 n", 0, {4, 4}},   {"ｱ", 0, {1, 1}},
      {"(?=needle)", 0, {7, 0}}, {"needle$", 0, {7, 6}},  {"\\p{Greek}", 0, {}}, {"^a", 1, {}},
  };
  for (const Case& c : cases) {
    regex->SetFuzzy(0);
    ASSERT_NE(regex->Compile(c.pattern), 0) << c.pattern;
    std::unique_ptr<RegexRecord> record = regex->NewRecord(c.pattern, CodePageKind::Utf8);
    ASSERT_NE(record, nullptr) << c.pattern;
    std::unique_ptr<TextMatcher> matcher = MakeUtf8RegexMatcher(record.get(), CodePageKind::Cp932);
    EXPECT_EQ(matcher->CodePage(), CodePageKind::Cp932);
    TextMatch match = matcher->Find(text.data(), text.size(), c.from);
    EXPECT_EQ(match.start, c.expected.start) << c.pattern;
    EXPECT_EQ(match.length, c.expected.length) << c.pattern;
  }
}

}  // namespace
}  // namespace talve::test
