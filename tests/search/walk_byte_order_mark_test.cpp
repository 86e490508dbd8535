// A UTF-8 file that begins with a byte order mark: the mark is no text, so a
// line start is matched, cut and shown after it, as in a UTF-16 file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/iconv_text.h"
#include "support/walk_fixture.h"

namespace talve::test {
namespace {

const std::string kMark = "\xEF\xBB\xBF";

struct MarkCase {
  const char* what;
  CodePageKind system;
  std::string file;    // after the mark, UTF-8
  std::string needle;  // UTF-8, converted to the system code page
  bool regex;
  bool caseSensitive;
  std::string line;  // the results line expected, UTF-8
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.what; }

// 2044 bytes and then "key": with the mark the first piece would end before
// "key", without it the line is one piece of 2047 bytes.
const std::string kLongFirst = std::string(2044, 'a') + "key\nsecond\n";

std::vector<MarkCase> MarkCases() {
  return {
      {"anchored regular expression", CodePageKind::Utf8, "first line\nsecond\n", "^first", true,
       true, "b.txt[1]: first line"},
      {"regular expression for the first character", CodePageKind::Utf8, "first line\n", "^.i",
       true, true, "b.txt[1]: first line"},
      {"plain search shows no mark", CodePageKind::Utf8, "first line\n", "first", false, true,
       "b.txt[1]: first line"},
      {"case-insensitive search shows no mark", CodePageKind::Utf8, "First line\n", "FIRST", false,
       false, "b.txt[1]: First line"},
      {"Shift_JIS system shows no question mark", CodePageKind::Cp932, "最初の行\n", "最初", false,
       true, "b.txt[1]: 最初の行"},
      {"EUC-JP system, regular expression", CodePageKind::EucJp, "最初の行\n", "^最初", true, true,
       "b.txt[1]: 最初の行"},
      // A results line holds at most 1023 characters.
      {"a long first line is cut after the mark", CodePageKind::Utf8, kLongFirst, "key", false,
       true, ("b.txt[1]: " + std::string(2044, 'a')).substr(0, 1023)},
  };
}

class WalkByteOrderMarkTest : public ::testing::TestWithParam<MarkCase> {
 protected:
  ScopedEncodingDetection detect_{true};
};

TEST_P(WalkByteOrderMarkTest, MarkIsNoPartOfTheFirstLine) {
  const MarkCase& c = GetParam();
  if (c.regex && TestRegex() == nullptr) GTEST_SKIP() << "no regular-expression library";
  ScopedCodePage system(c.system);
  const char* systemName = CodePageIconvName(c.system);
  TempTree tree;
  tree.Write("b.txt", kMark + c.file);
  for (std::size_t block :
       {kDefaultScanBlockBytes, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
    WalkRequest request;
    request.needle = IconvText(systemName, "UTF-8", c.needle);
    request.options.regex = c.regex;
    request.options.caseSensitive = c.caseSensitive;
    request.tuning.blockBytes = block;
    WalkResult result = RunWalk(tree.Root(), request);
    ASSERT_EQ(result.lines.size(), 1u) << "block " << block;
    EXPECT_EQ(result.lines[0].text, IconvText(systemName, "UTF-8", c.line)) << "block " << block;
    EXPECT_EQ(result.lines[0].at.line, 1u) << "block " << block;
    EXPECT_EQ(result.encodings, std::vector<FileEncoding>{FileEncoding::Utf8Bom});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkByteOrderMarkTest, ::testing::ValuesIn(MarkCases()));

// The mark alone, or the mark and an empty line, hold no text to find.
TEST(WalkByteOrderMarkAloneTest, MarkAloneMatchesNothing) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regular-expression library";
  ScopedCodePage system(CodePageKind::Utf8);
  ScopedEncodingDetection detect(true);
  TempTree tree;
  tree.Write("mark.txt", kMark);
  tree.Write("empty.txt", kMark + "\n");
  for (const char* pattern : {"^$", "^.", "\xEF\xBB\xBF", "\\x{FEFF}"}) {
    WalkRequest request;
    request.needle = pattern;
    request.options.regex = true;
    request.options.caseSensitive = true;
    WalkResult result = RunWalk(tree.Root(), request);
    std::vector<std::string> lines;
    for (const RecordedLine& line : result.lines) lines.push_back(line.text);
    std::vector<std::string> expected;
    if (std::string(pattern) == "^$") expected = {"empty.txt[1]: "};
    EXPECT_EQ(lines, expected) << pattern;
  }
}

}  // namespace
}  // namespace talve::test
