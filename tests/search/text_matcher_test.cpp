// The one matching call of every kind: the first match range from an offset,
// nothing read past the bytes given, and one way to step to the next match.
#include "text_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage.h"
#include "support/walk_fixture.h"

namespace talve {
// Failure messages show a match as {start, length}.
void PrintTo(const TextMatch& match, std::ostream* out) {
  *out << "{" << match.start << ", " << match.length << "}";
}
}  // namespace talve

namespace talve::test {
namespace {

// Bytes after the searched ones: a match that used them would be wrong.
const std::string kBeyond = "d\nSENTINEL";

// One call of Find and the range it must give. A default TextMatch as the expected value stands
// for no match.
struct FindCase {
  const char* name;
  MatchKind kind;
  std::string needle;  // as the walk hands it over: lowered for the folding kinds
  std::string data;    // searched; kBeyond follows it in memory
  std::size_t from;
  TextMatch expected;
};

// googletest prints a parameter through this operator, so a failing case shows its name and not
// its raw bytes.
std::ostream& operator<<(std::ostream& out, const FindCase& c) { return out << c.name; }

// Offsets and lengths count bytes, not characters. In "xてすとＡてすと" the match starts at 1 + 9 = 10
// and is 3 + 9 = 12 bytes long, as each kana and full-width letter takes three bytes. An offset
// may also fall inside a character: from 1, the kana needle is next found at 9.
std::vector<FindCase> FindCases() {
  const TextMatch none;
  return {
      {"PlainFirstMatch", MatchKind::Plain, "key", "a key key", 0, {2, 3}},
      {"PlainFromAnOffset", MatchKind::Plain, "key", "a key key", 3, {6, 3}},
      {"PlainCutByTheEndIsNone", MatchKind::Plain, "keyd", "a key", 0, none},
      {"PlainStartIsRawBytes", MatchKind::Plain, "A", "\x83\x41", 0, {1, 1}},
      {"PlainEmptyNeedleAtTheOffset", MatchKind::Plain, "", "abc", 1, {1, 0}},
      {"CaseInsensitiveAscii", MatchKind::CaseInsensitive, "key", "a KeY", 0, {2, 3}},
      {"CaseInsensitiveFullWidth", MatchKind::CaseInsensitive, "ａｂｃ", "xＡＢＣ", 0, {1, 9}},
      // Kana stand in the text as in the needle; the letters around them fold.
      {"CaseInsensitiveKanaAfterALetter",
       MatchKind::CaseInsensitive,
       "ａてすと",
       "xてすとＡてすと",
       0,
       {10, 12}},
      {"CaseInsensitiveKanaFromAnOffset",
       MatchKind::CaseInsensitive,
       "てすと",
       "てすとてすと",
       1,
       {9, 9}},
      {"CaseInsensitiveKanaAtTheStart",
       MatchKind::CaseInsensitive,
       "ｂてすと",
       "Ｂてすと",
       0,
       {0, 12}},
      {"CaseInsensitiveKanaNeedTheirLetters", MatchKind::CaseInsensitive, "ａてすと", "ｂてすと", 0,
       none},
      {"CaseInsensitiveKanaAfterAsciiLetters",
       MatchKind::CaseInsensitive,
       "abcてすとてすと",
       "xABcてすとてすと",
       0,
       {1, 21}},
      {"BinaryFoldsAsciiOnly",
       MatchKind::Binary,
       "abc",
       std::string("\0\x01"
                   "ABC",
                   5),
       0,
       {2, 3}},
      {"BinaryCutByTheEndIsNone", MatchKind::Binary, "abcd", "xxabc", 0, none},
      {"BinaryEmptyNeedleFindsNothing", MatchKind::Binary, "", "abc", 0, none},
      {"RegexRangeOfTheMatch", MatchKind::Regex, "ne+dle", "a needle", 0, {2, 6}},
      {"RegexSearchesPastANul",
       MatchKind::Regex,
       "ne+dle",
       std::string("a\0neeedle", 9),
       0,
       {2, 7}},
      {"RegexEndIsTheEndOfTheBytesGiven", MatchKind::Regex, "c$", "abc", 0, {2, 1}},
      {"RegexReadsNothingPastTheBytesGiven", MatchKind::Regex, "cd", "abc", 0, none},
      {"RegexFromAnOffset", MatchKind::Regex, "b+", "abbab", 3, {4, 1}},
      {"RegexEmptyMatch", MatchKind::Regex, "a*", "baab", 0, {0, 0}},
      {"RegexNoMatch", MatchKind::Regex, "z+", "abc", 0, none},
  };
}

// A regex matcher works on a pattern compiled beforehand, so Compile must run before the binding
// is handed on. The result is null when there is no regex binding, and a caller has to check for
// that before using it.
std::unique_ptr<TextMatcher> MatcherFor(MatchKind kind, const std::string& needle) {
  if (kind != MatchKind::Regex) return MakeTextMatcher(kind, needle);
  RegexBinding* regex = TestRegex();
  if (regex == nullptr) return nullptr;
  // EXPECT is used because ASSERT returns without a value, which does not compile in a function
  // that returns one.
  EXPECT_NE(regex->Compile(needle.c_str()), 0) << needle;
  return MakeTextMatcher(kind, needle, regex);
}

class TextMatcherFindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(TextMatcherFindTest, GivesTheFirstMatchRangeInTheBytesGiven) {
  const FindCase& c = GetParam();
  ScopedCodePage codePage(CodePageKind::Utf8);
  std::unique_ptr<TextMatcher> matcher = MatcherFor(c.kind, c.needle);
  if (!matcher) GTEST_SKIP() << "no regex library";
  // kBeyond follows the data directly, but Find is told only c.data.size(). Reading on would
  // change results: "keyd" would be found at 2 in "a key", and "c$" would fail in "abc" because a
  // "d" comes after the "c".
  const std::string memory = c.data + kBeyond;
  TextMatch found = matcher->Find(memory.data(), c.data.size(), c.from);
  EXPECT_EQ(found.start, c.expected.start);
  EXPECT_EQ(found.length, c.expected.length);
  // Checked on its own because a length of 0 does not mean no match: "a*" in "baab" is found as
  // {0, 0}.
  EXPECT_EQ(found.Found(), c.expected.Found());
}

// googletest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, TextMatcherFindTest, ::testing::ValuesIn(FindCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every match of `data` as a caller steps through them.
std::vector<TextMatch> AllMatches(const TextMatcher& matcher, const std::string& data) {
  std::vector<TextMatch> matches;
  const std::string memory = data + kBeyond;
  // Each search begins where NextSearchStart puts it after the last match, until Find gives none.
  // For "a*" in "baab" the ranges are {0, 0}, {1, 2}, {3, 0} and, at the very end, {4, 0}.
  for (TextMatch m = matcher.Find(memory.data(), data.size(), 0); m.Found();
       m = matcher.Find(memory.data(), data.size(), NextSearchStart(data.data(), data.size(), m))) {
    matches.push_back(m);
    // At most one match can start at each offset, the end included, so four bytes give at most
    // five. The limit of ten is never reached by a correct list; a stuck loop ends here and fails
    // the comparison instead of hanging.
    if (matches.size() > 2 * data.size() + 2) break;  // a loop that does not move on
  }
  return matches;
}

struct StepCase {
  const char* name;
  MatchKind kind;
  std::string needle;
  std::string data;
  std::vector<TextMatch> expected;
};

TEST(TextMatcherStepTest, EveryKindStepsPastEachMatchAndNeverIntoACharacter) {
  // The step over an empty match depends on the code page: in UTF-8 日 takes three bytes, so "x*"
  // goes from 0 to 3, not to 1.
  ScopedCodePage codePage(CodePageKind::Utf8);
  const std::vector<StepCase> cases = {
      {"plain matches do not overlap", MatchKind::Plain, "aa", "aaaaa", {{0, 2}, {2, 2}}},
      {"empty needle steps a byte", MatchKind::Plain, "", "ab", {{0, 0}, {1, 0}}},
      {"case-insensitive", MatchKind::CaseInsensitive, "ab", "AbxaB", {{0, 2}, {3, 2}}},
      {"binary", MatchKind::Binary, "ab", "ABab", {{0, 2}, {2, 2}}},
      {"empty regex matches step on",
       MatchKind::Regex,
       "a*",
       "baab",
       {{0, 0}, {1, 2}, {3, 0}, {4, 0}}},
      {"an empty match steps a whole character",
       MatchKind::Regex,
       "x*",
       "日a",
       {{0, 0}, {3, 0}, {4, 0}}},
  };
  for (const StepCase& c : cases) {
    std::unique_ptr<TextMatcher> matcher = MatcherFor(c.kind, c.needle);
    // Skipping the whole test here would also drop the kinds that need no library.
    if (!matcher) continue;  // no regex library
    EXPECT_EQ(AllMatches(*matcher, c.data), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace talve::test
