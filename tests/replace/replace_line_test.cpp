// ReplaceInLine and MakeBackupName on their own.
#include <gtest/gtest.h>

#include <string>

#include "backup_name.h"
#include "codepage.h"
#include "replace_in_line.h"

namespace talve {
namespace {

struct LineCase {
  const char* label;
  CodePageKind codePage;
  std::string piece;
  std::string search;
  std::string replacement;
  bool caseSensitive;
  std::string expected;
};

class ReplaceInLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReplaceInLineTest, RewritesEveryOccurrenceAndKeepsTheRest) {
  const LineCase& c = GetParam();
  SetCodePage(c.codePage);
  EXPECT_EQ(ReplaceInLine(c.piece, c.search, c.replacement, c.caseSensitive), c.expected);
  // The buffer form gives the same bytes, also when its buffers are reused.
  std::string output = "stale", matchCopy = "stale", lowered = "stale";
  ReplaceInLine(c.piece, c.search, c.replacement, c.caseSensitive, output, matchCopy, lowered);
  EXPECT_EQ(output, c.expected);
  // The same in the case's code page given, whatever the process's is.
  SetCodePage(c.codePage == CodePageKind::Utf8 ? CodePageKind::Cp932 : CodePageKind::Utf8);
  EXPECT_EQ(ReplaceInLineIn(c.codePage, c.piece, c.search, c.replacement, c.caseSensitive),
            c.expected);
  ReplaceInLineIn(c.codePage, c.piece, c.search, c.replacement, c.caseSensitive, output, matchCopy,
                  lowered);
  EXPECT_EQ(output, c.expected);
  SetCodePage(CodePageKind::Utf8);
}

const std::string kLong = std::string(2000, 'x') + "foo" + std::string(40, 'y') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceInLineTest,
    ::testing::Values(
        LineCase{"CaseInsensitive", CodePageKind::Utf8, "Foo foo FOO\n", "foo", "bar", false,
                 "bar bar bar\n"},
        LineCase{"CaseSensitive", CodePageKind::Utf8, "Foo foo FOO\n", "foo", "bar", true,
                 "Foo bar FOO\n"},
        LineCase{"UpperSearchTextInsensitive", CodePageKind::Utf8, "a Foo b", "FOO", "x", false,
                 "a x b"},
        LineCase{"NoOverlapFour", CodePageKind::Utf8, "aaaa", "aa", "b", true, "bb"},
        LineCase{"NoOverlapThree", CodePageKind::Utf8, "aaa", "aa", "b", true, "ba"},
        LineCase{"EmptyReplacementDeletes", CodePageKind::Utf8, "foo-foo-x\r\n", "foo", "", false,
                 "--x\r\n"},
        LineCase{"NoLongerHeld", CodePageKind::Utf8, "nothing here\n", "foo", "bar", false,
                 "nothing here\n"},
        LineCase{"CrLfAndNoLineEnd", CodePageKind::Utf8, "x foo\r", "foo", "b", false, "x b\r"},
        LineCase{"BinaryBytesKept", CodePageKind::Utf8,
                 std::string("\x1a\xff\xfe foo \0 FOO\n", 14), "foo", "z", false,
                 std::string("\x1a\xff\xfe z \0 z\n", 10)},
        LineCase{"LongerThanAPiece", CodePageKind::Utf8, kLong, "foo", std::string(100, 'R'), false,
                 std::string(2000, 'x') + std::string(100, 'R') + std::string(40, 'y') + "\n"},
        // In Shift_JIS the second byte of 'ア' (0x83 0x41) is 'A': no match starts there.
        LineCase{"NeverInsideADoubleByteCharacter", CodePageKind::Cp932,
                 "\x83\x41"
                 "A",
                 "a", "b", false,
                 "\x83\x41"
                 "b"},
        // Full-width 'Ａ' lowercases to 'ａ' without changing its length.
        LineCase{"FullWidthLetters", CodePageKind::Utf8, "xＡＢy", "ａｂ", "-", false, "x-y"}),
    [](const auto& info) { return std::string(info.param.label); });

struct BackupCase {
  const char* path;
  const char* expected;
};

TEST(MakeBackupNameTest, ReplacesTheFileNamesExtension) {
  const BackupCase cases[] = {
      {"/doc/A.TXT", "/doc/A.bak"},
      {"/src/x.tar.gz", "/src/x.tar.bak"},
      {"x.tar.gz", "x.tar.bak"},
      // A dot in a folder name is not the file's extension.
      {"/home/my.dir/README", "/home/my.dir/README.bak"},
      // A leading dot begins a hidden name.
      {"/home/u/.profile", "/home/u/.profile.bak"},
      {"/home/u/.config.old", "/home/u/.config.bak"},
      {"/a/b.", "/a/b.bak"},
      {"README", "README.bak"},
  };
  for (const BackupCase& c : cases) EXPECT_EQ(MakeBackupName(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace talve
