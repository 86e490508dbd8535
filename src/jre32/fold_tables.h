// The Unicode pairs behind fuzzy matching: which characters fold to which.
#pragma once

#include <vector>

namespace talve::jre32 {

struct SingleFold {
  char32_t from;
  char32_t to;
};

// Two characters that fold to one (half-width katakana with its voiced mark,
// kana with a combining voiced mark).
struct PairFold {
  char32_t first;
  char32_t second;
  char32_t to;
};

// Full-width ASCII and U+3000 to ASCII, half-width katakana to full-width,
// hiragana to katakana, upper-case Greek and Cyrillic to lower case.
const std::vector<SingleFold>& SingleFolds();
const std::vector<PairFold>& PairFolds();

}  // namespace talve::jre32
