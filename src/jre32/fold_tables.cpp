// Fuzzy folding targets one canonical form: ASCII for full-width ASCII,
// full-width katakana for hiragana and half-width katakana, lower case for
// letters outside ASCII (ASCII case is left to the engine's ignore-case option,
// so that escapes such as \W keep their meaning).
#include "fold_tables.h"

#include <iterator>

namespace talve::jre32 {
namespace {

// Full-width forms of U+FF61 to U+FF9F, in order.
constexpr char32_t kHalfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};
static_assert(std::size(kHalfWidthKana) == 0xFF9F - 0xFF61 + 1);

constexpr char32_t kHalfWidthVoiced = 0xFF9E;
constexpr char32_t kHalfWidthSemiVoiced = 0xFF9F;
constexpr char32_t kCombiningVoiced = 0x3099;
constexpr char32_t kCombiningSemiVoiced = 0x309A;
constexpr char32_t kHiraganaToKatakana = 0x60;

// Katakana that take a voiced mark, with their voiced form.
struct Voicing {
  char32_t base;
  char32_t voiced;
};
constexpr Voicing kVoiced[] = {
    {0x30AB, 0x30AC}, {0x30AD, 0x30AE}, {0x30AF, 0x30B0}, {0x30B1, 0x30B2}, {0x30B3, 0x30B4},
    {0x30B5, 0x30B6}, {0x30B7, 0x30B8}, {0x30B9, 0x30BA}, {0x30BB, 0x30BC}, {0x30BD, 0x30BE},
    {0x30BF, 0x30C0}, {0x30C1, 0x30C2}, {0x30C4, 0x30C5}, {0x30C6, 0x30C7}, {0x30C8, 0x30C9},
    {0x30CF, 0x30D0}, {0x30D2, 0x30D3}, {0x30D5, 0x30D6}, {0x30D8, 0x30D9}, {0x30DB, 0x30DC},
    {0x30A6, 0x30F4}, {0x30EF, 0x30F7}, {0x30F2, 0x30FA}};
// The semi-voiced forms of ハ to ホ follow their voiced forms.
constexpr char32_t kSemiVoicedBases[] = {0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB};

bool IsHiraganaWithKatakana(char32_t c) {
  return (c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E;
}

// Where a full-width katakana sits among U+FF61..U+FF9F, or 0 when it has no
// half-width form.
char32_t HalfWidthOf(char32_t katakana) {
  for (std::size_t i = 0; i < std::size(kHalfWidthKana); ++i) {
    if (kHalfWidthKana[i] == katakana) return 0xFF61 + static_cast<char32_t>(i);
  }
  return 0;
}

std::vector<SingleFold> BuildSingles() {
  std::vector<SingleFold> folds;
  for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) folds.push_back({c, c - 0xFF01 + 0x21});
  folds.push_back({0x3000, 0x20});
  for (std::size_t i = 0; i < std::size(kHalfWidthKana); ++i) {
    folds.push_back({0xFF61 + static_cast<char32_t>(i), kHalfWidthKana[i]});
  }
  for (char32_t c = 0x3041; c <= 0x30FF; ++c) {
    if (IsHiraganaWithKatakana(c)) folds.push_back({c, c + kHiraganaToKatakana});
  }
  for (char32_t c = 0x0391; c <= 0x03A9; ++c) {
    if (c != 0x03A2) folds.push_back({c, c + 0x20});  // U+03A2 is unassigned
  }
  for (char32_t c = 0x0400; c <= 0x040F; ++c) folds.push_back({c, c + 0x50});
  for (char32_t c = 0x0410; c <= 0x042F; ++c) folds.push_back({c, c + 0x20});
  return folds;
}

void AddVoicedPairs(std::vector<PairFold>& folds, char32_t base, char32_t to, char32_t halfMark,
                    char32_t combiningMark) {
  if (char32_t half = HalfWidthOf(base)) folds.push_back({half, halfMark, to});
  folds.push_back({base, combiningMark, to});
  char32_t hiragana = base - kHiraganaToKatakana;
  if (IsHiraganaWithKatakana(hiragana)) folds.push_back({hiragana, combiningMark, to});
}

std::vector<PairFold> BuildPairs() {
  std::vector<PairFold> folds;
  for (const Voicing& v : kVoiced) {
    AddVoicedPairs(folds, v.base, v.voiced, kHalfWidthVoiced, kCombiningVoiced);
  }
  for (char32_t base : kSemiVoicedBases) {
    AddVoicedPairs(folds, base, base + 2, kHalfWidthSemiVoiced, kCombiningSemiVoiced);
  }
  return folds;
}

}  // namespace

const std::vector<SingleFold>& SingleFolds() {
  static const std::vector<SingleFold> folds = BuildSingles();
  return folds;
}

const std::vector<PairFold>& PairFolds() {
  static const std::vector<PairFold> folds = BuildPairs();
  return folds;
}

}  // namespace talve::jre32
