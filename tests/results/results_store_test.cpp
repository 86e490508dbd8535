// The results store: lines appended one by one and in batches read back with
// their tags across block boundaries; removals at the start, in the middle,
// at the end and at block edges, compared with a plain list after each step.
#include "results_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace talve {
namespace {

using Lines = std::vector<std::pair<std::string, Hit>>;

// A stored hit as the store gives it back: line 0 is a binary hit's.
Hit StoredHit(std::uint32_t file, std::uint32_t line, std::uint32_t matchStart = 0,
              std::uint32_t matchLength = 0, std::uint32_t shownStart = 0,
              std::uint32_t shownLength = 0) {
  return {.kind = line == 0 ? HitKind::Binary : HitKind::Text,
          .file = file,
          .line = line,
          .matchStart = matchStart,
          .matchLength = matchLength,
          .shownStart = shownStart,
          .shownLength = shownLength};
}

// Lines of 56 bytes: with their 8-byte records, exactly 1024 fill a block.
constexpr std::size_t kLineBytes = 56;
constexpr std::size_t kRowsPerBlock = ResultsStore::kBlockBytes / (kLineBytes + 8);

std::string LineText(std::size_t i, std::size_t bytes = kLineBytes) {
  std::string text = "line " + std::to_string(i) + " ";
  text.resize(bytes, static_cast<char>('a' + i % 26));
  return text;
}

Lines FixedLines(std::size_t count) {
  Lines lines;
  for (std::size_t i = 0; i < count; ++i) {
    lines.emplace_back(
        LineText(i),
        StoredHit(static_cast<std::uint32_t>(i % 512), static_cast<std::uint32_t>(i + 1),
                  static_cast<std::uint32_t>(i % 2047), static_cast<std::uint32_t>(i % 7),
                  static_cast<std::uint32_t>(i % 1023), static_cast<std::uint32_t>(i % 5)));
  }
  return lines;
}

ResultsStore StoreOf(const Lines& lines) {
  ResultsStore store;
  for (const auto& [text, hit] : lines) store.Append(text, hit);
  return store;
}

// Every row by index, in order and in reverse, and the walk over all of them.
void ExpectSame(const ResultsStore& store, const Lines& expected) {
  ASSERT_EQ(store.Count(), expected.size());
  for (std::size_t row = 0; row < expected.size(); ++row) {
    ASSERT_EQ(store.Line(row), expected[row].first) << "row " << row;
    ASSERT_EQ(store.HitAt(row), expected[row].second) << "row " << row;
  }
  for (std::size_t row = expected.size(); row-- > 0;) {
    ASSERT_EQ(store.Line(row), expected[row].first) << "row " << row << " backwards";
  }
  Lines walked;
  store.ForEach([&](std::string_view text, const Hit& hit) { walked.emplace_back(text, hit); });
  EXPECT_EQ(walked, expected);
}

TEST(ResultsStoreTest, LinesOfEveryLengthReadBackWithTheirTags) {
  Lines lines;
  // Lengths 0 to 1200 in turn, a line longer than a block, the widest tag.
  for (std::size_t i = 0; i < 3000; ++i) {
    lines.emplace_back(LineText(i, i * 37 % 1201), StoredHit(7, static_cast<std::uint32_t>(i),
                                                             static_cast<std::uint32_t>(i % 5),
                                                             static_cast<std::uint32_t>(i % 3)));
  }
  lines.insert(lines.begin() + 1500,
               {std::string(ResultsStore::kBlockBytes * 2, 'x'), StoredHit(1, 0)});
  lines.emplace_back(std::string(ResultsStore::kBlockBytes - 8, 'y'),
                     StoredHit(2, 0));  // a block to itself
  lines.emplace_back("after", StoredHit(0xFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF));
  ExpectSame(StoreOf(lines), lines);
}

// The dialog's feed hands lines over in batches of any size: a small one is
// copied into the last block, a large one brings its blocks along. Lines
// removed and appended afterwards keep the order either way.
TEST(ResultsStoreTest, BatchesAppendedKeepTheirOrder) {
  Lines lines = FixedLines(8 * kRowsPerBlock);
  ResultsStore store;
  std::size_t next = 0;
  for (std::size_t batch : {1u, 0u, 1023u, 1u, 2048u, 5u, 3000u, 1u, 1u, 700u}) {
    ResultsStore pending;
    for (std::size_t i = 0; i < batch; ++i, ++next) {
      pending.Append(lines[next].first, lines[next].second);
    }
    store.AppendAll(std::move(pending));
    EXPECT_TRUE(pending.Empty());
  }
  lines.resize(next);
  ExpectSame(store, lines);
  for (std::size_t row : {0u, 1024u, 1024u, 3077u, 6079u, 6079u}) {
    store.Remove(row);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(row));
  }
  store.Append("last", StoredHit(4, 0));
  lines.emplace_back("last", StoredHit(4, 0));
  ExpectSame(store, lines);
}

struct RemovalCase {
  const char* label;
  std::vector<std::size_t> rows;  // removed one after the other, each an index at that time
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.label; }

class ResultsStoreRemovalTest : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(ResultsStoreRemovalTest, TheRestStaysInOrder) {
  Lines expected = FixedLines(3 * kRowsPerBlock + 10);
  ResultsStore store = StoreOf(expected);
  const std::vector<std::size_t>& rows = GetParam().rows;
  for (std::size_t row : rows) {
    store.Remove(row);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(row));
    if (rows.size() <= 10) ExpectSame(store, expected);  // long runs: checked once at the end
  }
  ExpectSame(store, expected);
  // Lines appended afterwards follow the rest.
  store.Append("new", StoredHit(9, 0));
  expected.emplace_back("new", StoredHit(9, 0));
  ExpectSame(store, expected);
}

std::vector<std::size_t> Repeat(std::size_t row, std::size_t times) {
  return std::vector<std::size_t>(times, row);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ResultsStoreRemovalTest,
    ::testing::Values(RemovalCase{"first", {0, 0}}, RemovalCase{"middle", {1500, 1500, 700}},
                      RemovalCase{"last", {3 * kRowsPerBlock + 9, 3 * kRowsPerBlock + 8}},
                      RemovalCase{"eitherSideOfABlockEdge", {kRowsPerBlock, kRowsPerBlock - 1}},
                      RemovalCase{"aWholeBlock", Repeat(kRowsPerBlock, kRowsPerBlock)},
                      RemovalCase{"theLastBlock", Repeat(3 * kRowsPerBlock, 10)},
                      RemovalCase{"everyLine", Repeat(0, 3 * kRowsPerBlock + 10)}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return info.param.label; });

TEST(ResultsStoreTest, ClearEmptiesAndGivesTheMemoryBack) {
  ResultsStore store = StoreOf(FixedLines(4 * kRowsPerBlock));
  EXPECT_GE(store.MemoryBytes(), 4 * ResultsStore::kBlockBytes);
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(store.MemoryBytes(), 0u);
  store.Append("again", StoredHit(3, 0));
  ExpectSame(store, {{"again", StoredHit(3, 0)}});
}

}  // namespace
}  // namespace talve
