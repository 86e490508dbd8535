// libjre32.so through its C entry points: plain and fuzzy matches, offsets in
// every code page, line ends, compile errors and misuse of the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <optional>
#include <string>

#include "jre32.h"
#include "support/iconv_text.h"
#include "support/repeat_text.h"

namespace {

using talve::Repeat;

struct Hit {
  std::int32_t position;
  std::int32_t length;
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& hit) {
  return out << "{position " << hit.position << ", length " << hit.length << "}";
}

std::int32_t Field32(const unsigned char* record, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// One match record, opened as the program opens it, closed at the end.
class Record {
 public:
  explicit Record(const char* codePage = "UTF-8") {
    std::int32_t size = kJreRecordSize;
    std::memcpy(bytes_ + kJreRecordSizeOffset, &size, sizeof size);
    opened_ = Jre2Open(bytes_) != 0;
    if (codePage) JreSetCodePage(bytes_, codePage);
  }
  ~Record() {
    if (opened_) Jre2Close(bytes_);
  }
  bool opened() const { return opened_; }
  void* raw() { return bytes_; }

  bool Compile(const std::string& pattern, bool fuzzy) {
    std::int16_t flag = fuzzy ? 1 : 0;
    std::memcpy(bytes_ + kJreFuzzyOffset, &flag, sizeof flag);
    return Jre2Compile(bytes_, pattern.c_str()) != 0;
  }
  std::optional<Hit> Match(const std::string& line, std::int32_t start = 0) {
    std::memcpy(bytes_ + kJreStartPositionOffset, &start, sizeof start);
    if (Jre2GetMatchInfo(bytes_, line.c_str()) == 0) return std::nullopt;
    return Hit{Field32(bytes_, kJreMatchPositionOffset), Field32(bytes_, kJreMatchLengthOffset)};
  }
  // All bytes of `line`, NUL bytes included.
  std::optional<Hit> MatchBytes(const std::string& line, std::int32_t start = 0) {
    std::memcpy(bytes_ + kJreStartPositionOffset, &start, sizeof start);
    auto length = static_cast<std::int32_t>(line.size());
    if (Jre2GetMatchInfoBytes(bytes_, line.data(), length) == 0) return std::nullopt;
    return Hit{Field32(bytes_, kJreMatchPositionOffset), Field32(bytes_, kJreMatchLengthOffset)};
  }
  std::int32_t Status() const { return Field32(bytes_, kJreMatchStatusOffset); }
  std::string Message() {
    char buffer[256] = {};
    GetJreMessage(bytes_, buffer, sizeof buffer);
    return buffer;
  }

 private:
  alignas(8) unsigned char bytes_[kJreRecordSize] = {};
  bool opened_ = false;
};

std::string Convert(const std::string& utf8, const char* to) {
  if (std::strcmp(to, "UTF-8") == 0) return utf8;
  return talve::IconvText(to, "UTF-8", utf8);
}

// A case written in UTF-8 and run in every Japanese code page: the expected
// match is the text `before` it and the text `matched`, so its offsets follow
// from their lengths in that code page.
struct MatchCase {
  const char* name;
  const char* pattern;
  const char* line;
  bool fuzzy;
  std::optional<std::pair<const char*, const char*>> expected;  // before, matched
};

const MatchCase kCases[] = {
    {"plain", "abc", "xxabc\n", false, {{"xx", "abc"}}},
    {"after_multibyte", "語a", "日本語abc", false, {{"日本", "語a"}}},
    {"dot_takes_a_character", "b.d", "ab日d", false, {{"a", "b日d"}}},
    {"class_of_katakana", "[ア-ン]+", "xxアイウ\n", false, {{"xx", "アイウ"}}},
    {"dollar_before_lf", "c$", "abc\n", false, {{"ab", "c"}}},
    {"dollar_before_crlf", "c$", "abc\r\n", false, {{"ab", "c"}}},
    {"cr_is_not_a_character_before_dollar", "c.$", "abc\r\n", false, std::nullopt},
    {"empty_line", "^$", "\n", false, {{"", ""}}},
    {"no_match", "xyz", "abc\n", false, std::nullopt},
    {"plain_keeps_case", "abc", "ABC", false, std::nullopt},
    {"plain_keeps_width", "abc", "ＡＢＣ", false, std::nullopt},
    {"plain_keeps_kana", "が", "ｶﾞガ", false, std::nullopt},
    {"plain_paren_is_a_group", "(a)", "xa", false, {{"x", "a"}}},
    {"fuzzy_full_width_line", "abc", "xxＡＢＣ\n", true, {{"xx", "ＡＢＣ"}}},
    {"fuzzy_full_width_pattern", "ａｂｃ", "日本ABC", true, {{"日本", "ABC"}}},
    {"fuzzy_case", "abc", "xABC", true, {{"x", "ABC"}}},
    {"fuzzy_hiragana_finds_half_width", "が", "アｶﾞ", true, {{"ア", "ｶﾞ"}}},
    {"fuzzy_half_width_finds_hiragana", "ｶﾞ", "がガ", true, {{"", "が"}}},
    {"fuzzy_katakana_finds_half_width", "ガ", "xｶﾞ", true, {{"x", "ｶﾞ"}}},
    {"fuzzy_semi_voiced", "パン", "ﾊﾟﾝ", true, {{"", "ﾊﾟﾝ"}}},
    {"fuzzy_voiced_differs_from_plain", "カ", "ｶﾞ", true, std::nullopt},
    {"fuzzy_half_width_word", "ｱｲｳ", "xあいう", true, {{"x", "あいう"}}},
    {"fuzzy_ideographic_space", "ａ　ｂ", "a b", true, {{"", "a b"}}},
    {"fuzzy_greek_case", "α", "xΑ", true, {{"x", "Α"}}},
    {"fuzzy_dollar_before_crlf", "c$", "ＡＢＣ\r\n", true, {{"ＡＢ", "Ｃ"}}},
    {"fuzzy_paren_stays_literal", "（a）", "x(A)", true, {{"x", "(A)"}}},
    {"fuzzy_paren_is_no_group", "（a）", "xa", true, std::nullopt},
    {"fuzzy_full_width_paren", "(（)", "x（", true, {{"x", "（"}}},
    {"fuzzy_star_stays_literal", "a＊", "a*", true, {{"", "a*"}}},
    {"fuzzy_star_is_no_quantifier", "a＊", "aaa", true, std::nullopt},
    {"fuzzy_class_of_full_width", "[Ａ-Ｃ]+", "xabc", true, {{"x", "abc"}}},
    {"fuzzy_escaped_letter_is_literal", "\\Ｗ", "-w", true, {{"-", "w"}}},
    {"fuzzy_ascii_escapes_kept", "\\d+", "ab12", true, {{"ab", "12"}}},
    {"fuzzy_folded_letter_then_hex_digit", "Ａb", "xab", true, {{"x", "ab"}}},
    {"fuzzy_folded_letter_then_digit", "Ａ1", "xa1", true, {{"x", "a1"}}},
    {"fuzzy_unfolded_characters_kept", "漢字", "ｶﾞ漢字", true, {{"ｶﾞ", "漢字"}}},
};

class EveryCodePage : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryCodePage, MatchesAtByteOffsetsOfTheLineAsGiven) {
  const char* codePage = GetParam();
  Record record(codePage);
  ASSERT_TRUE(record.opened());
  for (const MatchCase& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " in " + codePage);
    ASSERT_TRUE(record.Compile(Convert(c.pattern, codePage), c.fuzzy)) << record.Message();
    std::optional<Hit> hit = record.Match(Convert(c.line, codePage));
    if (!c.expected) {
      EXPECT_EQ(hit, std::nullopt);
      continue;
    }
    Hit want{static_cast<std::int32_t>(Convert(c.expected->first, codePage).size()),
             static_cast<std::int32_t>(Convert(c.expected->second, codePage).size())};
    EXPECT_EQ(hit, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Jre32, EveryCodePage, ::testing::Values("UTF-8", "CP932", "EUC-JP"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// ア is 83 41 and ソ is 83 5C in CP932: their second bytes are 'A' and '\'.
TEST(Cp932, NoMatchStartsInsideADoubleByteCharacter) {
  struct Case {
    const char* pattern;
    const char* line;
    bool fuzzy;
    std::optional<std::int32_t> position;
  } cases[] = {
      {"A", "\x83\x41", false, std::nullopt},
      {"A",
       "\x83\x41"
       "A",
       false, 2},
      {"a", "\x83\x41", true, std::nullopt},
      {"a",
       "\x83\x41"
       "A",
       true, 2},
      {"\\\\", "\x83\x5C", false, std::nullopt},
      {"\\\\",
       "\x83\x5C"
       "\\",
       false, 2},
      {"\x83\x5C", "x\x83\x5C", false, 1},  // ソ in the pattern is one character
      {"\x83\x5C"
       "+",
       "\x83\x5C\x83\x5C", false, 0},
      {"[A-Z]",
       "\x83\x41\x83\x5C"
       "B",
       false, 4},
      {"\x82\xAA", "\x83\x41\xB6\xDE", true, 2},  // が finds ｶﾞ after ア
  };
  Record record("CP932");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.pattern)) + " in " +
                 testing::PrintToString(std::string(c.line)));
    ASSERT_TRUE(record.Compile(c.pattern, c.fuzzy)) << record.Message();
    std::optional<Hit> hit = record.Match(c.line);
    EXPECT_EQ(hit ? std::optional<std::int32_t>(hit->position) : std::nullopt, c.position);
  }
}

TEST(StartPosition, SearchesFromThatByteOfTheLine) {
  Record record;
  ASSERT_TRUE(record.Compile("abc", false));
  EXPECT_EQ(record.Match("abcabc", 1), (Hit{3, 3}));
  EXPECT_EQ(record.Match("abcabc", 6), std::nullopt);
  EXPECT_EQ(record.Match("abc", 4), std::nullopt);
  EXPECT_EQ(record.Match("abc", -1), std::nullopt);
  // A start inside 日 moves on to the next character.
  ASSERT_TRUE(record.Compile(".", false));
  EXPECT_EQ(record.Match("日本", 1), (Hit{3, 3}));
  // In fuzzy mode the start is a byte of the line as given, too.
  ASSERT_TRUE(record.Compile("abc", true));
  EXPECT_EQ(record.Match("ＡＢＣabc", 0), (Hit{0, 9}));
  EXPECT_EQ(record.Match("ＡＢＣabc", 1), (Hit{9, 3}));
  EXPECT_EQ(record.Match("ＡＢＣabc", 9), (Hit{9, 3}));
}

TEST(Compile, ErrorIsReportedAndLeavesNoExpression) {
  Record record;
  ASSERT_TRUE(record.Compile("a", false));
  EXPECT_EQ(record.Message(), "");
  for (const char* bad : {"(", "a)", "[z-a]", "*", "(?<n>a)\\k<m>"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(record.Compile(bad, false));
    EXPECT_NE(record.Message(), "");
    EXPECT_EQ(record.Match("a"), std::nullopt) << "an earlier expression was kept";
  }
  EXPECT_FALSE(record.Compile("(", true)) << "fuzzy mode hid a real syntax error";
  EXPECT_TRUE(record.Compile("（", true)) << "a full-width paren opened a group";
  EXPECT_EQ(Jre2Compile(record.raw(), nullptr), 0);
}

TEST(Compile, FuzzyFlagIsReadAtEveryCompile) {
  Record record;
  ASSERT_TRUE(record.Compile("abc", true));
  EXPECT_NE(record.Match("ＡＢＣ"), std::nullopt);
  ASSERT_TRUE(record.Compile("abc", false));
  EXPECT_EQ(record.Match("ＡＢＣ"), std::nullopt);
  EXPECT_EQ(record.Match("ABC"), std::nullopt);
}

TEST(Message, IsCutToTheBufferAndReportsItsLength) {
  Record record;
  ASSERT_FALSE(record.Compile("(", false));
  std::string full = record.Message();
  ASSERT_GT(full.size(), 4u);
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(GetJreMessage(record.raw(), small, sizeof small), static_cast<int32_t>(full.size()));
  EXPECT_EQ(std::string(small), full.substr(0, 4));
  EXPECT_EQ(GetJreMessage(record.raw(), nullptr, 0), static_cast<int32_t>(full.size()));
}

TEST(Record, MisuseFailsWithoutCrashing) {
  alignas(8) unsigned char unopened[kJreRecordSize] = {};
  EXPECT_EQ(Jre2Compile(unopened, "a"), 0);
  EXPECT_EQ(Jre2GetMatchInfo(unopened, "a"), 0);
  EXPECT_EQ(Jre2Close(unopened), 0);
  EXPECT_EQ(JreSetCodePage(unopened, "UTF-8"), 0);
  EXPECT_EQ(GetJreMessage(unopened, nullptr, 0), 0);
  EXPECT_EQ(Jre2Open(unopened), 0) << "recordSize 0 accepted";
  std::int32_t wrongSize = 53;
  std::memcpy(unopened, &wrongSize, sizeof wrongSize);
  EXPECT_EQ(Jre2Open(unopened), 0);
  EXPECT_EQ(Jre2Open(nullptr), 0);
  EXPECT_EQ(Jre2Compile(nullptr, "a"), 0);
  EXPECT_EQ(Jre2GetMatchInfo(nullptr, "a"), 0);
  EXPECT_EQ(Jre2GetMatchInfoBytes(nullptr, "a", 1), 0);
  EXPECT_EQ(Jre2GetMatchInfoBytes(unopened, "a", 1), 0);
  EXPECT_EQ(JreSetAbortCheck(unopened, nullptr, nullptr), 0);
  EXPECT_EQ(Jre2Close(nullptr), 0);

  Record record;
  EXPECT_EQ(Jre2GetMatchInfo(record.raw(), "a"), 0) << "matched before any compile";
  EXPECT_EQ(record.Status(), kJreRefused);
  ASSERT_TRUE(record.Compile("a", false));
  EXPECT_EQ(Jre2GetMatchInfo(record.raw(), nullptr), 0);
  EXPECT_EQ(record.Status(), kJreRefused);
  EXPECT_EQ(Jre2GetMatchInfoBytes(record.raw(), "a", -1), 0);
  EXPECT_EQ(record.Status(), kJreRefused);
  EXPECT_NE(JreGetVersion(record.raw()), 0);
  EXPECT_NE(JreGetVersion(nullptr), 0);
}

TEST(Record, LeavesTheCallersFieldsAndWorksUnaligned) {
  // The library keeps a pointer in its own bytes; an odd address must not matter.
  alignas(8) unsigned char storage[kJreRecordSize + 1] = {};
  unsigned char* record = storage + 1;
  std::int32_t size = kJreRecordSize;
  std::memcpy(record, &size, sizeof size);
  ASSERT_NE(Jre2Open(record), 0);
  EXPECT_EQ(Field32(record, kJreRecordSizeOffset), kJreRecordSize);
  ASSERT_NE(JreSetCodePage(record, "UTF-8"), 0);
  ASSERT_NE(Jre2Compile(record, "b"), 0);
  ASSERT_NE(Jre2GetMatchInfo(record, "ab"), 0);
  EXPECT_EQ(Field32(record, kJreMatchPositionOffset), 1);
  EXPECT_EQ(Field32(record, kJreStartPositionOffset), 0);
  EXPECT_NE(Jre2Close(record), 0);
  EXPECT_EQ(Jre2Close(record), 0) << "closed twice";
}

// x, thirty a's, then !b: (a*)*b matches (the final b), but Oniguruma
// backtracks exponentially through the a's before it gets there.
const std::string kBlowUpLine = "x" + Repeat("a", 30) + "!b\n";

TEST(MatchBytes, NulBytesAreOrdinaryBytesOfTheLine) {
  struct Case {
    const char* pattern;
    std::string line;
    std::optional<Hit> expected;
  } cases[] = {
      {"needle", std::string("abc\0after needle\n", 17), Hit{10, 6}},
      {"c.a", std::string("abc\0after\n", 10), Hit{2, 3}},
      {"\\x00", std::string("a\0", 2), Hit{1, 1}},
      {"r$", std::string("\0r\r\n", 4), Hit{1, 1}},
      {"^$", std::string("\0", 1), std::nullopt},
      {"needle", "no final line feed needle", Hit{19, 6}},
  };
  Record record;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line) + " / " + c.pattern);
    ASSERT_TRUE(record.Compile(c.pattern, false)) << record.Message();
    EXPECT_EQ(record.MatchBytes(c.line), c.expected);
    EXPECT_EQ(record.Status(), kJreDecided);
  }
  // The NUL-terminated call still ends the line at its first NUL.
  ASSERT_TRUE(record.Compile("needle", false));
  EXPECT_EQ(record.Match(std::string("abc\0after needle\n", 17)), std::nullopt);
  // Fuzzy lines are folded by length too.
  ASSERT_TRUE(record.Compile("ａｂ", true));
  EXPECT_EQ(record.MatchBytes(std::string("\0xＡB", 6)), (Hit{2, 4}));
}

TEST(MatchStatus, ALineOverTheStepBudgetIsUndecidedNotAMiss) {
  Record record;
  ASSERT_TRUE(record.Compile("(a*)*b", false));
  EXPECT_EQ(record.MatchBytes(kBlowUpLine), std::nullopt);
  EXPECT_EQ(record.Status(), kJreUndecided);
  EXPECT_EQ(record.Match(kBlowUpLine), std::nullopt);
  EXPECT_EQ(record.Status(), kJreUndecided) << "the NUL-terminated call writes the status too";
  // The record goes on deciding the lines that follow.
  EXPECT_EQ(record.MatchBytes("aab\n"), (Hit{0, 3}));
  EXPECT_EQ(record.Status(), kJreDecided);
  EXPECT_EQ(record.MatchBytes("ccc\n"), std::nullopt);
  EXPECT_EQ(record.Status(), kJreDecided);
  // The budget still decides a heavy but ordinary expression on a long line.
  const std::string words = Repeat("foo bar_baz(x, 42); ", 100) + "x\n";
  ASSERT_TRUE(record.Compile("(\\w+\\s*)+;$", false));
  EXPECT_EQ(record.MatchBytes(words), std::nullopt);
  EXPECT_EQ(record.Status(), kJreDecided);
}

// Counts the calls and asks to stop from call `stopAt` on (0: never).
struct AbortProbe {
  int calls = 0;
  int stopAt = 0;
  static std::int32_t Check(void* context) {
    auto* probe = static_cast<AbortProbe*>(context);
    ++probe->calls;
    return probe->stopAt != 0 && probe->calls >= probe->stopAt;
  }
};

TEST(AbortCheck, IsAskedBeforeEachLineAndAbandonsTheRest) {
  Record record;
  ASSERT_TRUE(record.Compile("y", false));
  AbortProbe probe;
  ASSERT_NE(JreSetAbortCheck(record.raw(), &AbortProbe::Check, &probe), 0);
  EXPECT_EQ(record.MatchBytes("y\n"), (Hit{0, 1}));
  EXPECT_EQ(record.Status(), kJreDecided);
  EXPECT_EQ(probe.calls, 1);

  probe.stopAt = 2;
  EXPECT_EQ(record.MatchBytes("y\n"), std::nullopt) << "a set flag still let a line match";
  EXPECT_EQ(record.Status(), kJreAbandoned);
  EXPECT_EQ(record.Match("y\n"), std::nullopt);
  EXPECT_EQ(record.Status(), kJreAbandoned);

  ASSERT_NE(JreSetAbortCheck(record.raw(), nullptr, nullptr), 0);
  EXPECT_EQ(record.MatchBytes("y\n"), (Hit{0, 1}));
  EXPECT_EQ(probe.calls, 3) << "a removed check was still asked";
}

TEST(CodePage, DefaultsToTheLocaleAndAcceptsShiftJisNames) {
  // Without JreSetCodePage the locale's character set decides.
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  {
    Record record(nullptr);
    ASSERT_TRUE(record.Compile(".", false));
    EXPECT_EQ(record.Match("日"), (Hit{0, 3}));
  }
  std::setlocale(LC_ALL, "C");
  {
    Record record(nullptr);
    ASSERT_TRUE(record.Compile(".", false));
    EXPECT_EQ(record.Match("日"), (Hit{0, 1})) << "C locale is single-byte";
  }
  for (const char* name : {"Shift_JIS", "SJIS", "cp932", "WINDOWS-31J"}) {
    Record record(name);
    ASSERT_TRUE(record.Compile(".", false));
    EXPECT_EQ(record.Match("\x83\x41"), (Hit{0, 2})) << name;
  }
  Record latin("ISO-8859-1");
  ASSERT_TRUE(latin.Compile(".", false));
  EXPECT_EQ(latin.Match("\x83\x41"), (Hit{0, 1}));
}

}  // namespace

// The groups of the last match: their spans in bytes of the line as given,
// -1 for a group that took no part; nothing after a miss, a block search or
// in fuzzy mode; names resolved to the group that took part.
TEST(Groups, SpansOfTheLastMatchAndNumbersOfNames) {
  Record record("CP932");
  std::int32_t spans[8];
  EXPECT_EQ(Jre2GetGroupCount(record.raw()), -1) << "nothing compiled";
  // 漢 is two bytes in Shift_JIS; the first group takes no part. With named
  // groups, (c) captures nothing.
  ASSERT_TRUE(record.Compile("(?<w>\x8A\xBF)|(?<w>b)(c)?", false));
  EXPECT_EQ(Jre2GetGroupCount(record.raw()), 2);
  ASSERT_EQ(record.Match("ab\x8A\xBF\n", 1), (Hit{1, 1}));
  EXPECT_EQ(Jre2GetGroupSpans(record.raw(), spans, 4), 3) << "no more than there are";
  const std::int32_t expected[] = {1, 2, -1, -1, 1, 2};
  EXPECT_TRUE(std::equal(spans, spans + 6, expected));
  EXPECT_EQ(Jre2GetGroupNumber(record.raw(), "w", 1), 2) << "the w that took part";
  EXPECT_EQ(Jre2GetGroupNumber(record.raw(), "x", 1), 0);
  ASSERT_EQ(record.Match("ab\x8A\xBF\n", 2), (Hit{2, 2}));
  EXPECT_EQ(Jre2GetGroupSpans(record.raw(), spans, 2), 2);
  EXPECT_EQ(spans[2], 2);
  EXPECT_EQ(spans[3], 4);
  EXPECT_EQ(Jre2GetGroupNumber(record.raw(), "w", 1), 1);
  // No groups to tell after a miss or a block search.
  EXPECT_EQ(record.Match("zzz\n"), std::nullopt);
  EXPECT_EQ(Jre2GetGroupSpans(record.raw(), spans, 4), 0);
  ASSERT_TRUE(record.Match("b\n"));
  const std::string block = "b\nb\n";
  EXPECT_EQ(Jre2SearchLines(record.raw(), block.data(), static_cast<std::int32_t>(block.size())),
            1);
  EXPECT_EQ(Jre2GetGroupSpans(record.raw(), spans, 4), 0);
  // Fuzzy matches lie in a folded copy of the line.
  ASSERT_TRUE(record.Compile("(b)", true));
  ASSERT_TRUE(record.Match("ab\n"));
  EXPECT_EQ(Jre2GetGroupSpans(record.raw(), spans, 2), 0);
  EXPECT_EQ(Jre2GetGroupCount(nullptr), -1);
  EXPECT_EQ(Jre2GetGroupSpans(nullptr, spans, 2), 0);
  EXPECT_EQ(Jre2GetGroupNumber(nullptr, "w", 1), 0);
}
