// The replace after a regular-expression search, with its groups: the same
// text in UTF-8 (with and without a byte order mark), Shift_JIS, EUC-JP and
// UTF-16 (both byte orders), searched by the walk and replaced through the
// real libjre32.so, in a UTF-8 and a Shift_JIS system. The expected texts
// are Ruby's: each case's text cut into the pieces the walk cuts, every
// piece's text before its line end rewritten by String#gsub with the same
// pattern and replacement, in UTF-8, Windows-31J and EUC-JP alike (they
// agreed for every case). Every file must come out as iconv writes the
// expected text, and the undo must bring back every byte.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "control_ids.h"
#include "encoded_files.h"
#include "headless_front.h"
#include "menu_switches.h"
#include "regex_replacement.h"
#include "replace_fixture.h"
#include "replace_job.h"
#include "support/iconv_text.h"
#include "support/journal_env.h"
#include "support/repeat_text.h"
#include "support/walk_fixture.h"
#include "undo_job.h"
#include "undo_test_support.h"

namespace talve::test {
namespace {

// The switch as the menu item sets it, for one test.
class ScopedRegexReplace {
 public:
  explicit ScopedRegexReplace(bool on) : old_(RegexReplace()) { SetRegexReplace(on); }
  ~ScopedRegexReplace() { SetRegexReplace(old_); }

 private:
  bool old_;
};

// A regular-expression search in `folder` and then the Replace button, both
// run here, the question answered Yes; texts in the system code page.
struct RegexSearchAndReplace {
  std::unique_ptr<SearchState> state = std::make_unique<SearchState>();
  MemoryDialog dialog;
  SearchOutcome searched = SearchOutcome::kRequestFailed;
  ReplaceOutcome outcome = ReplaceOutcome::kRefused;

  void Search(const std::string& folder, const std::string& pattern) {
    ScopedChdir back(folder);
    ASSERT_TRUE(EnterStartFolder(dialog, folder));
    dialog.SetText(kIdSearchString, pattern);
    // The regular-expression box locks the case box on.
    dialog.SetCheckState(kIdRegex, kCheckChecked);
    dialog.SetCheckState(kIdCaseSensitive, kCheckChecked);
    searched = RunSearch(*state, dialog, *TestRegex());
  }
  void Replace(const std::string& replacement) {
    dialog.SetText(kIdReplaceString, replacement);
    outcome = RunReplace(*state, dialog, *TestRegex());
  }
};

struct RegexCase {
  const char* label;
  std::string text;  // UTF-8, as every file holds it in its encoding
  std::string pattern;
  std::string replacement;
  std::string expected;  // UTF-8, Ruby's gsub over the same pieces
};

const std::string kLong = Repeat("a", 3000) + "END\nb\n";

const RegexCase kCases[] = {
    {"two groups swapped", "key=value, a=b\r\nno pair here\nx=y", "([a-z]+)=([a-z]+)", "\\2=\\1",
     "value=key, b=a\r\nno pair here\ny=x"},
    {"dates reordered, CR LF kept", "締切 2024-01-15、予備 2023-12-31\r\n日付なし\r\n",
     "(\\d{4})-(\\d\\d)-(\\d\\d)", "\\3.\\2.\\1",
     "締切 15.01.2024、予備 31.12.2023\r\n日付なし\r\n"},
    {"named groups", "幅:10 高さ:20\n", "(?<k>幅|高さ):(?<v>[0-9]+)", "\\k<v>(\\k<k>)",
     "10(幅) 20(高さ)\n"},
    {"a name two groups share", "aa bb ab\n", "(?<n>a+)|(?<n>b+)", "[\\k<n>]",
     "[aa] [bb] [a][b]\n"},
    {"a group that takes no part gives nothing", "a-b\n", "(a)|(b)", "<\\1|\\2>", "<a|>-<|b>\n"},
    {"an alternative that takes part later", "ab ac\n", "a(?:(b)|(c))", "\\2\\1", "b c\n"},
    {"the whole match and a backslash", "foo boo\n", "o+", "\\\\\\0\\\\", "f\\oo\\ b\\oo\\\n"},
    {"empty matches step one character", "漢字x\nxx\n", "x*", "-", "-漢-字--\n--\n"},
    {"an empty match after a match", "abc\n", "b*", "-", "-a--c-\n"},
    {"line anchors bind to the piece, before its line end", "  前と後。\r\nabc\n", "^\\s*|$", "|",
     "|前と後。|\r\n|abc|\n"},
    {"case-insensitive pattern", "Foo fOO foo bar\n", "(?i)foo", "[\\0]",
     "[Foo] [fOO] [foo] bar\n"},
    // In Shift_JIS the second byte of ソ and of 表 is a backslash's byte.
    {"kanji groups around a backslash's byte", "漢字ソ表\\漢字\n", "(漢)(字)", "ソ\\2表\\1",
     "ソ字表漢ソ表\\ソ字表漢\n"},
    {"a pattern with 表 and ソ", "表示のソフト\n", "(表)示の(ソ)", "\\2\\1", "ソ表フト\n"},
    {"a line over 2047 bytes: each piece matched alone", kLong, "^a{3}|a(E)", "<\\0\\1>",
     "<aaa>" + Repeat("a", 2044) + "<aaa>" + Repeat("a", 949) + "<aEE>ND\nb\n"},
    {"a match across the pieces' boundary is not replaced", kLong, "a{2048}|END", "fin",
     Repeat("a", 3000) + "fin\nb\n"},
};

struct SystemCase {
  RegexCase row;
  CodePageKind system;
};

void PrintTo(const SystemCase& c, std::ostream* os) {
  *os << c.row.label << " (" << CodePageIconvName(c.system) << ")";
}

std::vector<SystemCase> SystemCases() {
  std::vector<SystemCase> cases;
  for (CodePageKind system : {CodePageKind::Utf8, CodePageKind::Cp932}) {
    for (const RegexCase& row : kCases) cases.push_back({row, system});
  }
  return cases;
}

class RegexReplaceCases : public ::testing::TestWithParam<SystemCase> {};

TEST_P(RegexReplaceCases, MatchesAreReplacedWithTheirGroupsAndUndoRestoresEveryByte) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regular-expression library";
  const RegexCase& c = GetParam().row;
  const CodePageKind system = GetParam().system;
  ScopedCodePage codePage(system);
  ScopedEncodingDetection detection(true);
  ScopedRegexReplace on(true);
  JournalEnv journal;
  TempTree tree;
  for (const EncodedFile& file : kEncodedFiles) tree.Write(file.name, Encoded(c.text, file));

  RegexSearchAndReplace run;
  run.Search(tree.Root(), InCodePage(c.pattern, system));
  ASSERT_EQ(run.searched, SearchOutcome::kFinished);
  ASSERT_EQ(run.state->foundCount.load(), 6);
  EXPECT_TRUE(run.dialog.IsControlEnabled(kIdReplace));
  run.Replace(InCodePage(c.replacement, system));
  EXPECT_EQ(run.outcome, ReplaceOutcome::kFinished);
  for (const EncodedFile& file : kEncodedFiles) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(ReadAll(tree.Path(file.name)), Encoded(c.expected, file));
  }
  EXPECT_TRUE(TempLeftovers(tree.Root()).empty());

  UndoCommand undo;
  EXPECT_EQ(undo.RunHere(), UndoOutcome::kUndone);
  for (const EncodedFile& file : kEncodedFiles) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(ReadAll(tree.Path(file.name)), Encoded(c.text, file));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexReplaceCases, ::testing::ValuesIn(SystemCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The journal's runs, as the undo would find them: none after a refusal.
bool NothingToUndo() {
  UndoCommand undo;
  return undo.RunHere() == UndoOutcome::kNothingToUndo;
}

const char* const kUnknownEscape =
    "」は使えません。\n使えるのは \\0（一致した文字列）、\\1 から \\9（グループ）、"
    "\\k<名前>（名前付きグループ）、\\\\（\\ そのもの）です。";
const char* const kNoGroup = "」に当たるグループが正規表現にありません。";

// A replacement the expression cannot fill in is refused with one message
// before the question, and nothing is written.
TEST(RegexReplaceTest, ReplacementItCannotFillIsRefusedBeforeAnythingIsWritten) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regular-expression library";
  ScopedCodePage codePage(CodePageKind::Utf8);
  ScopedRegexReplace on(true);
  JournalEnv journal;
  struct Refused {
    const char* replacement;
    std::string message;
  };
  const Refused kRefused[] = {
      {"<\\x>", std::string("置換文字列の「\\x") + kUnknownEscape},
      {"\\字", std::string("置換文字列の「\\字") + kUnknownEscape},
      {"\\&", std::string("置換文字列の「\\&") + kUnknownEscape},
      {"end\\", std::string("置換文字列の「\\") + kUnknownEscape},
      {"\\k<n", std::string("置換文字列の「\\k") + kUnknownEscape},
      {"\\k<>", std::string("置換文字列の「\\k") + kUnknownEscape},
      {"\\1\\3", std::string("置換文字列の「\\3") + kNoGroup},
      {"\\k<nope>", std::string("置換文字列の「\\k<nope>") + kNoGroup},
  };
  for (const Refused& refused : kRefused) {
    SCOPED_TRACE(refused.replacement);
    TempTree tree;
    const std::string text = "ab ab\r\n";
    tree.Write("a.txt", text);
    RegexSearchAndReplace run;
    run.Search(tree.Root(), "(?<n>a)(b)");
    ASSERT_EQ(run.searched, SearchOutcome::kFinished);
    run.Replace(refused.replacement);
    EXPECT_EQ(run.outcome, ReplaceOutcome::kRefused);
    ASSERT_EQ(run.dialog.messages.size(), 1u);
    EXPECT_EQ(run.dialog.messages[0].text, refused.message);
    EXPECT_EQ(run.dialog.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ReadAll(tree.Path("a.txt")), text);
    EXPECT_TRUE(NothingToUndo());
  }
}

// Without the switch, and after a fuzzy search whatever it says, Replace
// stays disabled after a regular-expression search, and a replace asked for
// all the same is refused as results that are not valid.
TEST(RegexReplaceTest, WithoutTheSwitchOrAfterAFuzzySearchReplaceStaysOff) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regular-expression library";
  ScopedCodePage codePage(CodePageKind::Utf8);
  JournalEnv journal;
  struct Row {
    bool switchOn;
    bool fuzzy;
  };
  for (Row row : {Row{false, false}, Row{false, true}, Row{true, true}}) {
    SCOPED_TRACE(std::to_string(row.switchOn) + " fuzzy " + std::to_string(row.fuzzy));
    ScopedRegexReplace on(row.switchOn);
    TempTree tree;
    tree.Write("a.txt", "ab\n");
    RegexSearchAndReplace run;
    if (row.fuzzy) run.dialog.SetCheckState(kIdFuzzy, kCheckChecked);
    run.Search(tree.Root(), "(a)b");
    ASSERT_EQ(run.state->hitCount.load(), 1);
    EXPECT_FALSE(run.dialog.IsControlEnabled(kIdReplace));
    run.Replace("\\1");
    EXPECT_EQ(run.outcome, ReplaceOutcome::kRefused);
    ASSERT_EQ(run.dialog.messages.size(), 1u);
    EXPECT_EQ(run.dialog.messages[0].text, "検索結果が無効です。検索を実行してください。");
    EXPECT_EQ(ReadAll(tree.Path("a.txt")), "ab\n");
  }
}

// A line whose later match the library cannot decide (its step budget) is
// left as read, not half rewritten, and told at the end; the confirmation
// shows each other line with its groups filled in.
TEST(RegexReplaceTest, UndecidedLineIsLeftAsReadAndTold) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regular-expression library";
  ScopedCodePage codePage(CodePageKind::Utf8);
  ScopedRegexReplace on(true);
  JournalEnv journal;
  TempTree tree;
  // After the x, (\w+\s?)+$ tries every split of the a's before it fails at "!".
  const std::string explodes = "x " + Repeat("a", 40) + "!\n";
  const std::string text = "x ok\n" + explodes + "y\n";
  tree.Write("a.txt", text);
  RegexSearchAndReplace run;
  run.Search(tree.Root(), "(x)|(\\w+\\s?)+$");
  ASSERT_EQ(run.state->hitCount.load(), 3);
  run.Replace("<\\1\\2>");
  EXPECT_EQ(run.outcome, ReplaceOutcome::kLinesLeft);
  EXPECT_EQ(ReadAll(tree.Path("a.txt")), "<x> <ok>\n" + explodes + "<y>\n");
  const std::string undecided = "照合が複雑すぎるため、1行を判定できずに置換しませんでした。";
  EXPECT_EQ(run.dialog.statusText[0], "置換終了...[置換数(2):置換ファイル数(1)] " + undecided);
  EXPECT_EQ(run.dialog.statusText[1], "置換数(2):置換ファイル数(1)");
  ASSERT_EQ(run.dialog.messages.size(), 2u);
  EXPECT_EQ(run.dialog.messages[1].text, undecided);
  EXPECT_EQ(run.dialog.messages[1].icon, MessageIcon::Warning);
  const std::string& details = run.dialog.messages[0].details;
  const std::string path = tree.Path("a.txt");
  for (const std::string& shown :
       {path + "[1]\n  置換前: x ok\n  置換後: <x> <ok>",
        path + "[2]\n  置換前: " + explodes.substr(0, explodes.size() - 1) +
            "\n  （照合が複雑すぎるため判定できません。この行は置換しません）",
        path + "[3]\n  置換前: y\n  置換後: <y>"}) {
    EXPECT_NE(details.find(shown), std::string::npos) << details;
  }
}

}  // namespace
}  // namespace talve::test
