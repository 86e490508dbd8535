// A regular expression that a file's own code page cannot express (a
// character it has no code for, a property its engine lacks) still finds
// what it means in that file: the file's pieces, cut in its own code page,
// are matched through their UTF-8 copies.
#include <gtest/gtest.h>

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
