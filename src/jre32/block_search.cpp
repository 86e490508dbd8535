#include "block_search.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace talve::jre32 {
namespace {

// A block is searched in stretches of whole lines that double in size from
// this: a line found early costs a short stretch, and every byte is folded
// or stepped over about twice at most however many lines match.
constexpr std::size_t kFirstStretch = 512;
constexpr std::size_t kLargestStretch = 64 * 1024;

// The smallest end at or after `at` that closes a line: just after an LF, or
// the block's end.
std::size_t LineEndFrom(const char* block, std::size_t length, std::size_t at) {
  if (at >= length) return length;
  if (at > 0 && block[at - 1] == '\n') return at;
  const void* lineFeed = std::memchr(block + at, '\n', length - at);
  return lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - block) + 1
                  : length;
}

bool HasHighBit(const unsigned char* text) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return (word & 0x8080808080808080ull) != 0;
}

// Oniguruma steps from character to character from where a search begins,
// each character as long as its first byte says. A line searched alone
// begins at its own start; in a block the steps come from the lines before,
// and an incomplete character before a line end takes in the LF and shifts
// the steps of the next line. Returns the end of the lines from `from` on
// that the steps see as their own: just after the first LF so taken in, or
// `to` when there is none.
std::size_t SameStepsEnd(OnigEncoding encoding, const unsigned char* text, std::size_t from,
                         std::size_t to) {
  if (ONIGENC_MBC_MAXLEN(encoding) == 1) return to;
  std::size_t i = from;
  while (i < to) {
    while (i + 8 <= to && !HasHighBit(text + i)) i += 8;
    if (i >= to) break;
    if (text[i] < 0x80) {
      ++i;
      continue;
    }
    auto length = static_cast<std::size_t>(std::max(1, ONIGENC_MBC_ENC_LEN(encoding, text + i)));
    for (std::size_t k = 1; k < length && i + k < to; ++k) {
      if (text[i + k] == '\n') return i + k + 1;
    }
    i += length;
  }
  return to;
}

}  // namespace

BlockSearch::~BlockSearch() { Clear(); }

void BlockSearch::Clear() {
  if (regex_) onig_free(regex_);
  regex_ = nullptr;
  literals_ = LiteralFinder();
  literalsOrSources_ = LiteralFinder();
  foldEverything_ = false;
  folder_ = nullptr;
}

void BlockSearch::Prepare(const PatternPlan& plan, OnigEncoding encoding, OnigOptionType options,
                          const FuzzyFolder* folder) {
  Clear();
  encoding_ = encoding;
  folder_ = folder;
  literals_ = LiteralFinder(plan.literals);
  if (folder && !literals_.Empty()) {
    std::optional<std::vector<Literal>> sources = folder->FoldSourcePrefixes(plan.literals);
    foldEverything_ = !sources;
    if (sources) {
      std::vector<Literal> both = plan.literals;
      both.insert(both.end(), sources->begin(), sources->end());
      literalsOrSources_ = LiteralFinder(both);
    }
  }
  // With literals to look for, candidates come from them alone.
  if (!literals_.Empty() || plan.blockPattern.empty()) return;
  const auto* begin = reinterpret_cast<const OnigUChar*>(plan.blockPattern.data());
  OnigErrorInfo info;
  if (onig_new(&regex_, begin, begin + plan.blockPattern.size(), options, encoding,
               ONIG_SYNTAX_RUBY, &info) != ONIG_NORMAL) {
    regex_ = nullptr;  // some rewrites are refused (a look-ahead inside a look-behind)
  }
}

BlockOutcome BlockSearch::Search(const char* block, std::size_t length, std::size_t start,
                                 OnigMatchParam* limits, std::size_t& position) {
  if (literals_.Empty() && !regex_) return BlockOutcome::Refused;
  std::size_t stretch = kFirstStretch;
  for (std::size_t from = start; from < length;) {
    std::size_t to = LineEndFrom(block, length, from + std::min(stretch, length - from));
    stretch = std::min(stretch * 2, kLargestStretch);
    BlockOutcome outcome = SearchStretch(block, from, to, limits, position);
    if (outcome != BlockOutcome::NoLine) return outcome;
    from = to;
  }
  return BlockOutcome::NoLine;
}

BlockOutcome BlockSearch::SearchStretch(const char* block, std::size_t from, std::size_t to,
                                        OnigMatchParam* limits, std::size_t& position) {
  if (folder_ && !literals_.Empty() && !foldEverything_) {
    return SearchFoldedLiterals(block, from, to, position);
  }
  const char* raw = block + from;
  const FoldedText& folded = folded_;
  const bool isFolded = folder_ && folder_->Fold(raw, to - from, folded_);
  const auto* text = isFolded ? folded.bytes.data() : reinterpret_cast<const unsigned char*>(raw);
  const std::size_t size = isFolded ? folded.size : to - from;
  auto inBlock = [&](std::size_t at) { return from + (isFolded ? folded.offsets[at] : at); };

  std::size_t found = 0;
  BlockOutcome outcome;
  if (!literals_.Empty()) {
    found = literals_.Find(reinterpret_cast<const char*>(text), size, 0);
    outcome = found == kNotFound ? BlockOutcome::NoLine : BlockOutcome::Candidate;
  } else {
    outcome = SearchEngine(text, size, limits, found);
  }
  if (outcome != BlockOutcome::NoLine) position = inBlock(found);
  return outcome;
}

BlockOutcome BlockSearch::SearchFoldedLiterals(const char* block, std::size_t from, std::size_t to,
                                               std::size_t& position) {
  const std::size_t literalCount = literals_.Literals().size();
  for (std::size_t at = from; at < to;) {
    std::size_t which = 0;
    std::size_t found = literalsOrSources_.Find(block, to, at, &which);
    if (found == kNotFound) return BlockOutcome::NoLine;
    if (which < literalCount) {
      position = found;
      return BlockOutcome::Candidate;
    }
    // A character that may fold into a literal: its line is folded and looked at whole.
    const void* before = found > at ? memrchr(block + at, '\n', found - at) : nullptr;
    std::size_t lineStart =
        before ? static_cast<std::size_t>(static_cast<const char*>(before) - block) + 1 : at;
    std::size_t lineEnd = LineEndFrom(block, to, found + 1);
    const char* line = block + lineStart;
    const std::size_t length = lineEnd - lineStart;
    bool holds = folder_->Fold(line, length, folded_)
                     ? literals_.Find(reinterpret_cast<const char*>(folded_.bytes.data()),
                                      folded_.size, 0) != kNotFound
                     : literals_.Find(line, length, 0) != kNotFound;
    if (holds) {
      position = lineStart;
      return BlockOutcome::Candidate;
    }
    at = lineEnd;
  }
  return BlockOutcome::NoLine;
}

BlockOutcome BlockSearch::SearchEngine(const unsigned char* text, std::size_t size,
                                       OnigMatchParam* limits, std::size_t& found) const {
  for (std::size_t from = 0; from < size;) {
    std::size_t to = SameStepsEnd(encoding_, text, from, size);
    // The search begins at a line start and ends at a line end, both of
    // which ^ and $ see as such; the per-line step budget bounds the whole
    // search, so that a line over budget alone is over budget here too.
    int at = onig_search_with_param(regex_, text + from, text + to, text + from, text + to, nullptr,
                                    ONIG_OPTION_NONE, limits);
    if (at >= 0) {
      found = from + static_cast<std::size_t>(at);
      return BlockOutcome::Candidate;
    }
    if (at != ONIG_MISMATCH) {
      found = from;
      return BlockOutcome::Undecided;
    }
    from = to;
  }
  return BlockOutcome::NoLine;
}

}  // namespace talve::jre32
