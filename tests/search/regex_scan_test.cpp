// The regular-expression pass of the scanner, which screens runs of lines in
// one call and matches only the lines named, against matching every piece on
// its own: with a matcher that places its answers anywhere the contract
// allows, and with the real library over random files in three code pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block_scanner.h"
#include "codepage.h"
#include "file_readers.h"
#include "support/reference_pieces.h"
#include "support/walk_fixture.h"

namespace talve::test {
namespace {

struct Hit {
  std::uint64_t lineNumber;
  std::string piece;
  std::size_t matchStart;
  std::size_t matchLength;
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& hit) {
  return out << "[" << hit.lineNumber << "] " << testing::PrintToString(hit.piece) << " at "
             << hit.matchStart << "+" << hit.matchLength;
}

// Every piece that holds "key", with its first one: what a search for it
// must report.
std::vector<Hit> KeyHits(const std::string& text) {
  std::vector<Hit> hits;
  std::uint64_t number = 0;
  for (const std::string& piece : ReferencePieces(text)) {
    ++number;
    std::size_t at = piece.find("key");
    if (at != std::string::npos) hits.push_back({number, piece, at, 3});
  }
  return hits;
}

class Collect : public PieceHitSink {
 public:
  bool OnPieceHit(std::string_view piece, std::uint64_t lineNumber, TextMatch match) override {
    hits.push_back({lineNumber, std::string(piece), match.start, match.length});
    return true;
  }
  std::vector<Hit> hits;
};

// Finds a byte string in each piece. Its screening names the first line that
// holds one, at a place inside that line that the seed picks (its start, the
// string, its line feed), and now and then asks for each piece from an
// earlier line on, or gives positions outside the data: all within what a
// library may answer.
class ScreeningMatcher : public TextMatcher {
 public:
  ScreeningMatcher(std::string needle, std::uint64_t seed)
      : TextMatcher(MatchKind::Regex, CurrentCodePage()), needle_(std::move(needle)), seed_(seed) {}

  TextMatch Find(const char* data, std::size_t size, std::size_t from) const override {
    std::string_view piece(data, size);
    std::size_t at = piece.find(needle_, from);
    if (at == std::string_view::npos) return {};
    return {at, needle_.size()};
  }

  PiecesVerdict ScreenPieces(const char* data, std::size_t size, std::size_t from) const override {
    ++screenings;
    std::string_view block(data, size);
    std::size_t found = block.find(needle_, from);
    // A needle cut by a line feed is in no line.
    while (found != std::string_view::npos &&
           block.substr(found, needle_.size()).find('\n') != std::string_view::npos) {
      found = block.find(needle_, found + 1);
    }
    if (found == std::string_view::npos) {
      return Next(3) == 0 ? PiecesVerdict{PiecesVerdict::Kind::AskEachPiece, from}
                          : PiecesVerdict{PiecesVerdict::Kind::NoPiece, size + Next(5)};
    }
    std::size_t lineStart = block.rfind('\n', found);
    lineStart = lineStart == std::string_view::npos || lineStart < from ? from : lineStart + 1;
    std::size_t lineFeed = block.find('\n', found);
    switch (Next(6)) {
      case 0:
        return {PiecesVerdict::Kind::Candidate, lineStart};
      case 1:
        return {PiecesVerdict::Kind::Candidate,
                lineFeed == std::string_view::npos ? size : lineFeed};
      case 2:
        return {PiecesVerdict::Kind::AskEachPiece, from + Next(lineStart - from + 1)};
      default:
        return {PiecesVerdict::Kind::Candidate, found + Next(needle_.size())};
    }
  }

  std::size_t NeedleLength() const override { return 0; }
  mutable std::size_t screenings = 0;

 private:
  std::size_t Next(std::size_t n) const {
    seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
    return n == 0 ? 0 : static_cast<std::size_t>((seed_ >> 33) % n);
  }

  std::string needle_;
  mutable std::uint64_t seed_;
};

// Scans the file at `path` with `matcher` and returns its hits.
std::vector<Hit> ScreenedHits(const std::string& path, TextMatcher& matcher,
                              std::size_t blockSize) {
  BlockScanner scanner(blockSize);
  BinaryReader reader;
  EXPECT_TRUE(reader.Open(path));
  StopFlag running{0};
  Collect sink;
  EXPECT_TRUE(scanner.ScanText(reader, matcher, sink, running));
  return sink.hits;
}

std::string RandomText(const std::vector<std::string>& alphabet, std::uint64_t& seed,
                       std::size_t parts) {
  std::string text;
  for (std::size_t i = 0; i < parts; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The last entry (a long run) is rare, so that most lines stay short.
    std::size_t pick = static_cast<std::size_t>((seed >> 33) % (alphabet.size() * 8));
    text += pick < alphabet.size() ? alphabet[pick] : alphabet[pick % (alphabet.size() - 1)];
  }
  return text;
}

TEST(RegexScan, ScreenedLinesGiveTheHitsAndLineNumbersOfPieceByPiece) {
  const std::vector<std::string> alphabet = {
      "a", "b", "key", "\n", "\r\n", "x ", "ke", "y\n", std::string(2100, 'z')};
  TempTree tree;
  std::uint64_t seed = 31;
  std::size_t hits = 0;
  std::size_t screenings = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string text = RandomText(alphabet, seed, 1 + seed % 600);
    std::vector<Hit> expected = KeyHits(text);
    const std::string path = tree.Write("f.txt", text);
    const std::size_t blockSize = 1 + static_cast<std::size_t>((seed >> 20) % 5000);
    ScreeningMatcher matcher("key", seed);
    EXPECT_EQ(ScreenedHits(path, matcher, blockSize), expected)
        << "round " << round << ", block size " << blockSize;
    if (HasFailure()) return;
    hits += expected.size();
    screenings += matcher.screenings;
  }
  EXPECT_GT(hits, 2000u) << "the random texts hardly ever match";
  EXPECT_GT(screenings, 1000u) << "the lines were hardly ever screened";
}

TEST(RegexScan, LinesAroundThePieceLengthAreScreenedOrCutAsPiecesAre) {
  TempTree tree;
  std::string text;
  // Lines of 2046 to 2049 bytes with their line feed: up to 2047 one piece,
  // longer ones two; "key" at the start and at the end of each.
  for (std::size_t length : {2046, 2047, 2048, 2049}) {
    text += "key" + std::string(length - 4, 'z') + "\n";
    text += std::string(length - 4, 'z') + "key\n";
  }
  text += "key";  // a last line without a line feed
  ASSERT_EQ(ReferencePieces(text).size(), 13u);
  std::vector<Hit> expected = KeyHits(text);
  const std::string path = tree.Write("f.txt", text);
  for (std::size_t blockSize : {kDefaultScanBlockBytes, std::size_t{2048}, std::size_t{7}}) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      ScreeningMatcher matcher("key", seed);
      EXPECT_EQ(ScreenedHits(path, matcher, blockSize), expected)
          << "block size " << blockSize << ", seed " << seed;
    }
  }
}

// The results of one file: the file and line of each results line, and the
// lines the library had no answer for.
struct RegexRun {
  std::vector<FileLine> tags;
  std::uint64_t undecidedLines = 0;
};

RegexRun WalkWithRegex(const std::string& folder, const std::string& pattern,
                       std::size_t blockSize) {
  WalkRequest request;
  request.needle = pattern;
  request.options.regex = 1;
  request.options.caseSensitive = 1;
  request.tuning.blockBytes = blockSize;
  std::unique_ptr<SearchState> state = MakeState(request);
  RecordingSink sink(*state);
  PrintingSink printer(sink);
  WalkInto(folder, *state, request, printer);
  RegexRun run{{}, state->undecidedLines};
  for (const RecordedLine& line : sink.lines) run.tags.push_back(line.at);
  return run;
}

RegexRun PieceByPiece(const std::string& bytes) {
  RegexRun run;
  std::uint32_t number = 0;
  for (const std::string& piece : ReferencePieces(bytes)) {
    ++number;
    RegexMatch match = TestRegex()->MatchPiece(piece.data(), piece.size(), 0);
    if (match.outcome == RegexOutcome::Undecided) ++run.undecidedLines;
    if (match.outcome == RegexOutcome::Match) run.tags.push_back({0, number});
  }
  return run;
}

struct RegexCase {
  CodePageKind codePage;
  std::vector<std::string> alphabet;  // in the code page
  std::vector<std::string> patterns;
};

std::vector<RegexCase> RegexCases() {
  // Expressions with literals, with none, and each construct that keeps the
  // search to single lines; alphabets with CR LF, long lines and lone lead
  // bytes before line ends.
  const std::vector<std::string> patterns = {
      "ab+",   "a|ba|bab", "[ab]b$",  "^a",    "b\\z", "\\bab", "(?<!a)b", "a(?!b)",
      "\\Gab", "a\\nb",    "(?m)a.b", "a\\sb", "^$",   "b.$",   "[^a]b",   "x*"};
  return {
      {CodePageKind::Utf8,
       {"a", "b", "ab", "\n", "\r\n", " ", "\xE6\x97\xA5", "\xE6\n", std::string(2100, 'a')},
       patterns},
      {CodePageKind::Cp932,
       {"a", "b", "ab", "\n", "\r\n", " ", "\x83\x41", "\x83\n", std::string(1100, '\x82') + "b"},
       patterns},
      {CodePageKind::EucJp,
       {"a", "b", "ab", "\n", "\r\n", " ", "\xB0\xA2", "\x8F\n", "x" + std::string(2100, '\xB0')},
       patterns},
  };
}

class RegexWalkTest : public ::testing::TestWithParam<RegexCase> {};

TEST_P(RegexWalkTest, RandomFilesGiveTheLinesOfThePieceSearch) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regex library";
  const RegexCase& c = GetParam();
  ScopedCodePage codePage(c.codePage);
  ScopedEncodingDetection oneCodePage(false);
  TempTree tree;
  std::uint64_t seed = 77 + static_cast<std::uint64_t>(c.codePage);
  std::size_t hits = 0;
  for (int round = 0; round < 96; ++round) {
    const std::string& pattern = c.patterns[round % c.patterns.size()];
    const std::string text = RandomText(c.alphabet, seed, 1 + seed % 400);
    tree.Write("f.txt", text);
    ASSERT_NE(TestRegex()->Compile(pattern.c_str()), 0) << pattern;
    RegexRun expected = PieceByPiece(text);
    const std::size_t blockSize = 1 + static_cast<std::size_t>((seed >> 20) % 5000);
    RegexRun got = WalkWithRegex(tree.Root(), pattern, blockSize);
    std::string context =
        pattern + ", round " + std::to_string(round) + ", block size " + std::to_string(blockSize);
    EXPECT_EQ(got.tags, expected.tags) << context;
    EXPECT_EQ(got.undecidedLines, expected.undecidedLines) << context;
    if (HasFailure()) return;
    hits += expected.tags.size();
  }
  EXPECT_GT(hits, 1000u) << "the random files hardly ever match";
}

INSTANTIATE_TEST_SUITE_P(CodePages, RegexWalkTest, ::testing::ValuesIn(RegexCases()),
                         [](const auto& info) {
                           switch (info.param.codePage) {
                             case CodePageKind::Cp932:
                               return std::string("Cp932");
                             case CodePageKind::EucJp:
                               return std::string("EucJp");
                             default:
                               return std::string("Utf8");
                           }
                         });

TEST(RegexWalk, UndecidedLinesAreCountedAsThePieceSearchCountsThem) {
  if (TestRegex() == nullptr) GTEST_SKIP() << "no regex library";
  ScopedCodePage codePage(CodePageKind::Utf8);
  TempTree tree;
  const std::string blowUp = "x" + std::string(30, 'a') + "!b\n";
  const std::string text =
      "aab\n" + blowUp + "cc\n" + std::string(3000, 'a') + "b\n" + blowUp + "b\n" + blowUp;
  tree.Write("f.txt", text);
  ASSERT_NE(TestRegex()->Compile("(a*)*b"), 0);
  RegexRun expected = PieceByPiece(text);
  ASSERT_EQ(expected.undecidedLines, 3u);
  for (std::size_t blockSize : {kDefaultScanBlockBytes, std::size_t{100}}) {
    RegexRun got = WalkWithRegex(tree.Root(), "(a*)*b", blockSize);
    EXPECT_EQ(got.undecidedLines, expected.undecidedLines) << "block size " << blockSize;
    EXPECT_EQ(got.tags, expected.tags) << "block size " << blockSize;
  }
}

}  // namespace
}  // namespace talve::test
