// The search of whole blocks of lines, and the literals that decide lines
// without the engine, against Oniguruma searching each line on its own with
// no plan at all: over a table of expressions (every construct that keeps an
// expression to single lines among them) and random texts, in UTF-8, CP932
// and EUC-JP, in plain and fuzzy mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine_probe.h"
#include "support/iconv_text.h"

namespace talve::jre32::test {
namespace {

using Kind = LineResult::Kind;

// `utf8` in the code page `to`; empty when it has no such characters.
std::string TryConvert(const std::string& utf8, const char* to) {
  if (std::strcmp(to, "UTF-8") == 0) return utf8;
  return TryIconvText(to, "UTF-8", utf8).value_or("");
}

// Lines of `text` as the scanner hands them over: up to and including an LF.
std::vector<std::pair<std::size_t, std::size_t>> LinesOf(const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.emplace_back(start, end);
    start = end;
  }
  return lines;
}

std::vector<LineResult> LineByLine(EngineProbe& engine, const std::string& text) {
  std::vector<LineResult> results;
  for (auto [start, end] : LinesOf(text))
    results.push_back(engine.Match(text.data() + start, end - start));
  return results;
}

// Every line's result as the scanner finds it: the lines the block search
// names, and every line from where it says to ask each one, are matched
// alone; the others have no match.
std::vector<LineResult> ThroughBlocks(EngineProbe& engine, const std::string& text) {
  auto lines = LinesOf(text);
  std::vector<LineResult> results(lines.size());
  auto lineOf = [&](std::size_t at) {
    std::size_t i = 0;
    while (i + 1 < lines.size() && lines[i].second <= at) ++i;
    return i;
  };
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t position = 0;
    LinesKind outcome = engine.SearchLines(text, from, position);
    if (outcome == LinesKind::NoLine) break;
    if (outcome == LinesKind::Refused) position = from;
    EXPECT_GE(position, from);
    std::size_t first = lineOf(position);
    if (outcome == LinesKind::Candidate) {
      auto [start, end] = lines[first];
      results[first] = engine.Match(text.data() + start, end - start);
      EXPECT_NE(results[first].kind, Kind::NoMatch) << "a line without a match was handed back";
      from = end;
      continue;
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
      results[i] = engine.Match(text.data() + lines[i].first, lines[i].second - lines[i].first);
    }
    break;
  }
  return results;
}

struct Expression {
  const char* pattern;  // UTF-8; converted to the code page
  bool fuzzy = false;
};

std::ostream& operator<<(std::ostream& out, const Expression& e) {
  return out << e.pattern << (e.fuzzy ? " (fuzzy)" : "");
}

// Literals, alternations, classes, anchors, look-arounds, case, multibyte
// characters and every construct that gives no block form.
const Expression kExpressions[] = {
    {"ab\\.c"},     {"a\\+b"},      {"ab|ba|aab"},   {"[ab]x"},       {"[^a]b"},
    {"^ab"},        {"ab$"},        {"\\Aab"},       {"ab\\z"},       {"b\\Z"},
    {"^$"},         {"^a*$"},       {"\\bab\\b"},    {"\\Bb"},        {"a(?=b)"},
    {"(?<=a)b"},    {"(?<!a)b"},    {"a(?!b)"},      {"\\Gab"},       {"a\\nb"},
    {"(?m)a.b"},    {"a\\sb"},      {"\\Wb"},        {"\\Da"},        {"a.b"},
    {"a.*b"},       {"(?i)ab"},     {"(?i)ss"},      {"(?i)kab"},     {"日本"},
    {"[アイ]a"},    {"あ.a"},       {"(ab)+c"},      {"a{2}b"},       {"x{a"},
    {"(a)\\1"},     {"a*"},         {"\\p{Alpha}b"}, {"b.$"},         {"\\x41b"},
    {"(?i)\\x41b"}, {"a(?i)b|x"},   {"(?:ab|b)a$"},  {"ba(?#note)b"}, {"ab", true},
    {"ＡＢ", true}, {"アイ", true}, {"あ.", true},   {"ab$", true},   {"[ア-ン]+a", true},
    {"ｶﾞ", true},   {"^a", true},   {"a.*b", true},  {"a\\Kb"},       {"(?i)a+\\Kb", true},
    {"(?i)ss|\\d"}};

// Characters whose neighbours in a line test every edge: CR before LF, lone
// lead bytes before a line end, letters in both cases and widths, kana of
// both kinds and half-width with a voiced mark, and letters that fold to
// more than one (ß) or from outside ASCII (the Kelvin sign).
// Without `cutCharacters`, no CP932 or EUC-JP lead byte is left without the
// rest of its character.
std::vector<std::string> Alphabet(const char* codePage, bool cutCharacters = true) {
  std::vector<std::string> out;
  for (const char* token :
       {"a",    "b",  "A",  "B",  "x",  " ",  ".",  "+",  "\n", "\r\n", "\n", "ab", "ba",
        "日本", "ア", "イ", "あ", "い", "Ａ", "Ｂ", "ｶﾞ", "が", "ß",    "ss", "K",  "ｱ"}) {
    std::string converted = TryConvert(token, codePage);
    if (!converted.empty()) out.push_back(converted);
  }
  // A lead byte whose character the line end cuts off; in UTF-8 also a
  // Latin-1 letter, which starts no character before what follows it.
  if (std::strcmp(codePage, "UTF-8") == 0)
    out.insert(out.end(), {"\xE6\n", "\xE6\x97\r\n", "\xF0", "\xE7"});
  if (!cutCharacters) return out;
  if (std::strcmp(codePage, "CP932") == 0) out.insert(out.end(), {"\x83\n", "\x83\r\n", "\x82"});
  if (std::strcmp(codePage, "EUC-JP") == 0) {
    out.insert(out.end(), {"\x8F\n", "\xB0\r\n", "\x8F\xB0"});
  }
  return out;
}

std::string RandomText(const std::vector<std::string>& alphabet, std::uint64_t& seed,
                       std::size_t tokens) {
  std::string text;
  for (std::size_t i = 0; i < tokens; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    text += alphabet[(seed >> 33) % alphabet.size()];
  }
  return text;
}

class BlockSearchTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BlockSearchTest, NamesTheLinesThatTheLineSearchMatchesAndNoOthers) {
  const char* codePage = GetParam();
  const std::vector<std::string> alphabet = Alphabet(codePage);
  std::uint64_t seed = 2024;
  std::size_t hits = 0;
  for (const Expression& expression : kExpressions) {
    SCOPED_TRACE(testing::PrintToString(expression));
    const std::string pattern = TryConvert(expression.pattern, codePage);
    ASSERT_FALSE(pattern.empty());
    ReferenceProbe reference(pattern, expression.fuzzy, codePage);
    ASSERT_TRUE(reference.Compiled());
    EngineProbe engine(codePage);
    ASSERT_TRUE(engine.Compile(pattern, expression.fuzzy)) << engine.Message();
    for (int round = 0; round < 20; ++round) {
      const std::string text = RandomText(alphabet, seed, 150);
      std::vector<LineResult> alone = LineByLine(engine, text);
      auto lines = LinesOf(text);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = text.substr(lines[i].first, lines[i].second - lines[i].first);
        LineResult expected = reference.Match(line);
        // The literals may decide a line that has no match and that the
        // engine could not decide within its budget; nothing else differs.
        if (expected.kind == Kind::Undecided && alone[i].kind == Kind::NoMatch) expected = alone[i];
        EXPECT_EQ(alone[i], expected) << testing::PrintToString(line);
        hits += alone[i].kind == Kind::Match;
      }
      EXPECT_EQ(ThroughBlocks(engine, text), alone) << testing::PrintToString(text);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(hits, 2000u) << "the random texts hardly ever match";
}

INSTANTIATE_TEST_SUITE_P(CodePages, BlockSearchTest, ::testing::Values("UTF-8", "CP932", "EUC-JP"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// Random expressions of the constructs that an automaton reads differently
// from Oniguruma (case folds, \b, look-around, back-references, atomic
// groups, possessive repeats, classes and properties, multibyte characters),
// most of them screened: every line's result is still the line search's.
// (Lead bytes cut off by a line end are left out here: where such a line
// matches, Oniguruma's range may reach past it, with or without a screen.)
std::string RandomExpression(std::uint64_t& seed, int depth) {
  static const char* const kAtoms[] = {
      "a",      "b",          "A",           "k",      "s",      "x",
      " ",      "ß",          "日",          "ア",     "ｱ",      "Ａ",
      ".",      "\\.",        "[ab]",        "[^a]",   "[a-c]",  "[A-Z]",
      "[\\w.]", "[ア-ン]",    "[[:alpha:]]", "[a&&b]", "[ßk]",   "[\\x41-\\x43]",
      "\\w",    "\\W",        "\\d",         "\\s",    "\\S",    "\\h",
      "\\b",    "\\B",        "\\A",         "\\z",    "\\Z",    "\\G",
      "\\x41",  "\\p{Alpha}", "\\P{Lower}",  "^",      "$",      "\\1",
      "\\K",    "\\X",        "\\R",         "\\N",    "\\k<n>", "{",
      "\\t"};
  static const char* const kGroups[] = {
      "(", "(?:", "(?>", "(?=", "(?!", "(?<=", "(?<!", "(?<n>", "(?i:", "(?m:", "(?#c)("};
  static const char* const kRepeats[] = {"",      "",     "",   "*",  "+",    "?",  "{2}",
                                         "{1,3}", "{,2}", "*?", "++", "{2}?", "?+", "{2,}"};
  auto next = [&](std::size_t count) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((seed >> 33) % count);
  };
  std::string out;
  const std::size_t items = 1 + next(3);
  for (std::size_t i = 0; i < items; ++i) {
    if (depth > 0 && next(4) == 0) {
      out +=
          std::string(kGroups[next(std::size(kGroups))]) + RandomExpression(seed, depth - 1) + ")";
    } else {
      out += kAtoms[next(std::size(kAtoms))];
    }
    out += kRepeats[next(std::size(kRepeats))];
  }
  if (depth > 0 && next(5) == 0) out += "|" + RandomExpression(seed, depth - 1);
  if (depth == 2 && next(8) == 0) out = "(?i)" + out;
  return out;
}

TEST_P(BlockSearchTest, RandomExpressionsScreenedGiveTheLineSearchsResults) {
  const char* codePage = GetParam();
  const std::vector<std::string> alphabet = Alphabet(codePage, false);
  std::uint64_t seed = 7;
  std::size_t compiled = 0, screened = 0, hits = 0;
  for (int n = 0; n < 900; ++n) {
    const std::string pattern = TryConvert(RandomExpression(seed, 2), codePage);
    const bool fuzzy = n % 3 == 0;
    if (pattern.empty()) continue;
    ReferenceProbe reference(pattern, fuzzy, codePage);
    if (!reference.Compiled()) continue;  // Oniguruma refuses it too
    SCOPED_TRACE(pattern + (fuzzy ? " (fuzzy)" : ""));
    EngineProbe engine(codePage);
    ASSERT_TRUE(engine.Compile(pattern, fuzzy)) << engine.Message();
    ++compiled;
    screened += !ScreenOf(pattern, codePage, fuzzy).empty();
    for (int round = 0; round < 4; ++round) {
      const std::string text = RandomText(alphabet, seed, 80);
      std::vector<LineResult> alone = LineByLine(engine, text);
      auto lines = LinesOf(text);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = text.substr(lines[i].first, lines[i].second - lines[i].first);
        LineResult expected = reference.Match(line);
        if (expected.kind == Kind::Undecided && alone[i].kind == Kind::NoMatch) expected = alone[i];
        EXPECT_EQ(alone[i], expected) << testing::PrintToString(line);
        hits += alone[i].kind == Kind::Match;
      }
      EXPECT_EQ(ThroughBlocks(engine, text), alone) << testing::PrintToString(text);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(compiled, 300u);
  EXPECT_GT(screened, compiled / 2) << "most expressions have a looser form";
  EXPECT_GT(hits, 1000u);
}

TEST(Screen, IsWrittenWhereTheReaderKnowsEveryConstructAndNowhereElse) {
  for (const char* pattern : {"[A-Z]{5}M", "(a)\\1", "(?>a+)b", "a++b", "\\bx(?=y)", "(?<!q)\\w{3}",
                              "\\p{Alpha}+", "(?i)[a-z]{2}"}) {
    EXPECT_FALSE(ScreenOf(pattern, "UTF-8", false).empty()) << pattern;
  }
  for (const char* pattern :
       {"(?x) a", "\\x{41}", "a\\nb", "\\u0041", "(?~ab)", "\\0", "(?(1)a|b)", "[]a]"}) {
    EXPECT_TRUE(ScreenOf(pattern, "UTF-8", false).empty()) << pattern;
  }
  // Under ignore-case the characters that fold into several letters find
  // their lines whatever the expression.
  EXPECT_NE(ScreenOf("[0-9]", "UTF-8", true).find("\\xC3\\x9F"), std::string::npos);
}

TEST(BlockSearch, LinesOverTheStepBudgetAreUndecidedAsWhenSearchedAlone) {
  EngineProbe engine("UTF-8");
  ASSERT_TRUE(engine.Compile("(a*)*b", false));
  const std::string blowUp = "x" + std::string(30, 'a') + "!b\n";
  const std::string text = "aab\nccc\n" + blowUp + "b\n" + blowUp + "xx\n";
  std::vector<LineResult> alone = LineByLine(engine, text);
  ASSERT_EQ(alone[2].kind, Kind::Undecided);
  ASSERT_EQ(alone[4].kind, Kind::Undecided);
  EXPECT_EQ(ThroughBlocks(engine, text), alone);
}

// The plan's literals and block form, read off the expression.
struct PlanCase {
  const char* pattern;
  bool ignoreCase;
  std::vector<std::string> literals;  // the set looked for; letters that fold are lowercase
  bool blockForm;
};

std::ostream& operator<<(std::ostream& out, const PlanCase& c) { return out << c.pattern; }

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, GivesTheRequiredLiteralsAndABlockFormWhereOneIsSafe) {
  const PlanCase& c = GetParam();
  PlanProbe plan = PlanOf(c.pattern, c.ignoreCase);
  EXPECT_EQ(plan.literals, c.literals);
  EXPECT_EQ(!plan.blockPattern.empty(), c.blockForm) << plan.blockPattern;
  if (!plan.blockPattern.empty()) {
    EXPECT_TRUE(plan.blockPatternCompiles) << plan.blockPattern;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, PlanTest,
    ::testing::Values(
        PlanCase{"talvemarker\\);", false, {"talvemarker);"}, true},
        PlanCase{"alpha|beta|gamma", false, {"alpha", "beta", "gamma"}, true},
        PlanCase{"[Tt]alve", false, {"Talve", "talve"}, true},
        PlanCase{"colou?r", false, {"colour", "color"}, true},
        PlanCase{"^Factory.*Marker$", false, {"Factory"}, true},
        // Under ignore-case letters are literals in either case; the few
        // characters that fold to letters are guards (see below).
        PlanCase{"talvemarker", true, {"talvemarker"}, true},
        PlanCase{"(?i)code", false, {"code"}, true}, PlanCase{"(?i)ß", false, {}, true},
        // An LF, (?m), \G and a negative look-ahead keep the search to single lines.
        PlanCase{"abc\\ndef", false, {"abc"}, false}, PlanCase{"(?m)abc.d", false, {"abc"}, false},
        PlanCase{"\\Gabc", false, {"abc"}, false}, PlanCase{"abc(?!d)", false, {"abc"}, false},
        // What the reader does not know gives no plan at all.
        PlanCase{"(abc)\\1", false, {}, false}, PlanCase{"(?x) abc", false, {}, false},
        PlanCase{"[[a]bc]", false, {}, false},
        // Nothing rare enough to look for: the engine searches the block.
        PlanCase{"\\d+\\w", false, {}, true}));

TEST(Plan, EveryPartOfASequenceIsRequiredButNotOfAnAlternative) {
  PlanProbe both = PlanOf("^Factory.*Marker$", false);
  EXPECT_EQ(both.literals, std::vector<std::string>{"Factory"});
  EXPECT_EQ(both.alsoRequired, (std::vector<std::vector<std::string>>{{"Marker"}}));
  PlanProbe either = PlanOf("(Factory.*Marker|Widget)", false);
  EXPECT_EQ(either.literals, (std::vector<std::string>{"Factory", "Widget"}));
  EXPECT_TRUE(either.alsoRequired.empty());
  PlanProbe optional = PlanOf("(alpha.*beta)?gamma", false);
  EXPECT_EQ(optional.literals, std::vector<std::string>{"gamma"});
  EXPECT_TRUE(optional.alsoRequired.empty());
}

TEST(Plan, CaseGuardsAreEveryCharacterThatFoldsToAnAsciiLetter) {
  std::vector<std::string> guards = PlanOf("abc", true).caseGuards;
  std::vector<std::string> folding = CharactersFoldingToAsciiLetters("UTF-8");
  std::sort(guards.begin(), guards.end());
  std::sort(folding.begin(), folding.end());
  EXPECT_EQ(guards, folding);
  EXPECT_TRUE(PlanOf("123", true).caseGuards.empty()) << "guards without letters to guard";
  // The Japanese encodings fold nothing to ASCII, so they need no guards.
  EXPECT_TRUE(CharactersFoldingToAsciiLetters("CP932").empty());
  EXPECT_TRUE(CharactersFoldingToAsciiLetters("EUC-JP").empty());
}

TEST(FuzzyFold, ABlockFoldsToTheFoldsOfItsLinesEachWithItsLineEnd) {
  for (const char* codePage : {"UTF-8", "CP932", "EUC-JP"}) {
    SCOPED_TRACE(codePage);
    FolderProbe folder(codePage);
    const std::vector<std::string> alphabet = Alphabet(codePage);
    std::uint64_t seed = 99;
    for (int round = 0; round < 200; ++round) {
      const std::string text = RandomText(alphabet, seed, 60);
      FoldProbe expected;
      for (auto [start, end] : LinesOf(text)) {
        // A line folded alone ends before its LF or CR LF, as the line search sees it.
        std::size_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\n') {
          --length;
          if (length > 0 && text[start + length - 1] == '\r') --length;
        }
        FoldProbe line = folder.Fold(text.data() + start, length);
        expected.bytes += line.bytes;
        for (std::size_t k = 0; k < line.bytes.size(); ++k) {
          expected.offsets.push_back(static_cast<std::uint32_t>(start + line.offsets[k]));
        }
        for (std::size_t k = start + length; k < end; ++k) {
          expected.bytes += text[k];
          expected.offsets.push_back(static_cast<std::uint32_t>(k));
        }
      }
      expected.offsets.push_back(static_cast<std::uint32_t>(text.size()));
      FoldProbe block = folder.Fold(text.data(), text.size());
      EXPECT_EQ(block.bytes, expected.bytes) << testing::PrintToString(text);
      EXPECT_EQ(block.offsets, expected.offsets) << testing::PrintToString(text);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace talve::jre32::test
