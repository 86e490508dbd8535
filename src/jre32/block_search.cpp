#include "block_search.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "utf8.h"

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

// The start of the line that holds text[at], not before `from`.
std::size_t LineStartOf(const char* text, std::size_t from, std::size_t at) {
  const void* before = at > from ? memrchr(text + from, '\n', at - from) : nullptr;
  return before ? static_cast<std::size_t>(static_cast<const char*>(before) - text) + 1 : from;
}

bool HasHighBit(const unsigned char* text) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return (word & 0x8080808080808080ull) != 0;
}

// Oniguruma steps from character to character from where a search begins,
// each character as long as its first byte says (Shift_JIS and EUC-JP; a
// UTF-8 block is searched up to its first line that is not valid, see
// SearchEngine). A line searched alone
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

// The longest run of characters of `literal` that fold only from themselves.
Literal UnfoldedRun(const Literal& literal, const FuzzyFolder& folder, OnigEncoding encoding) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(literal.bytes.data());
  std::size_t best = 0, bestLength = 0, start = 0;
  for (std::size_t i = 0; i <= literal.Size();) {
    std::size_t length =
        i < literal.Size()
            ? static_cast<std::size_t>(std::max(1, ONIGENC_MBC_ENC_LEN(encoding, bytes + i)))
            : 0;
    bool unfolded = i < literal.Size() && i + length <= literal.Size() &&
                    literal.foldBits[i] == 0 && folder.FoldsOnlyFromItself(bytes + i, length);
    if (!unfolded) {
      if (i - start > bestLength) {
        best = start;
        bestLength = i - start;
      }
      if (i == literal.Size()) break;
      start = i + length;
    }
    i += length;
  }
  return Literal{literal.bytes.substr(best, bestLength), std::string(bestLength, '\0')};
}

}  // namespace

BlockSearch::~BlockSearch() { Clear(); }

void BlockSearch::Clear() {
  if (regex_) onig_free(regex_);
  regex_ = nullptr;
  screen_.Clear();
  sets_.clear();
  lookups_.clear();
  guards_ = LiteralFinder();
  unfoldedRuns_ = LiteralFinder();
  primary_ = 0;
  misses_ = 0;
  foldEverything_ = false;
  folder_ = nullptr;
}

void BlockSearch::Prepare(std::string_view pattern, const PatternPlan& plan, OnigEncoding encoding,
                          OnigOptionType options, const FuzzyFolder* folder, bool screen) {
  Clear();
  encoding_ = encoding;
  folder_ = folder;
  PrepareLookups(plan, folder);
  // With literals to look for, candidates come from them alone.
  if (!sets_.empty()) return;
  if (screen && screen_.Prepare(pattern, encoding, (options & ONIG_OPTION_IGNORECASE) != 0)) return;
  if (plan.blockPattern.empty()) return;
  const auto* begin = reinterpret_cast<const OnigUChar*>(plan.blockPattern.data());
  OnigErrorInfo info;
  if (onig_new(&regex_, begin, begin + plan.blockPattern.size(), options, encoding,
               ONIG_SYNTAX_RUBY, &info) != ONIG_NORMAL) {
    regex_ = nullptr;  // some rewrites are refused (a look-ahead inside a look-behind)
  }
}

void BlockSearch::PrepareLookups(const PatternPlan& plan, const FuzzyFolder* folder) {
  std::vector<std::vector<Literal>> sets;
  if (!plan.literals.empty()) sets.push_back(plan.literals);
  sets.insert(sets.end(), plan.alsoRequired.begin(), plan.alsoRequired.end());
  if (sets.empty()) return;
  for (const std::vector<Literal>& set : sets) sets_.emplace_back(set);
  std::vector<Literal> sources;
  for (const std::string& guard : plan.caseGuards) {
    sources.push_back(Literal{guard, std::string(guard.size(), '\0')});
  }
  // The guards are looked for by their first two bytes, which many share:
  // fewer to look for, a line now and then more to match.
  for (Literal& source : sources) {
    source.bytes.resize(std::min<std::size_t>(source.Size(), 2));
    source.foldBits.resize(source.bytes.size());
  }
  std::sort(sources.begin(), sources.end(),
            [](const Literal& a, const Literal& b) { return a.bytes < b.bytes; });
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  guards_ = LiteralFinder(sources);
  if (folder) {
    std::vector<Literal> all;
    for (const std::vector<Literal>& set : sets) all.insert(all.end(), set.begin(), set.end());
    std::optional<std::vector<Literal>> foldSources = folder->FoldSourcePrefixes(all);
    foldEverything_ = !foldSources;
    if (foldSources) sources.insert(sources.end(), foldSources->begin(), foldSources->end());
    std::vector<Literal> runs;
    for (const Literal& literal : sets.front()) {
      runs.push_back(UnfoldedRun(literal, *folder, encoding_));
    }
    if (std::all_of(runs.begin(), runs.end(), [](const Literal& run) { return run.Size() >= 2; })) {
      unfoldedRuns_ = LiteralFinder(runs);
    }
  }
  for (const std::vector<Literal>& set : sets) {
    std::vector<Literal> both = set;
    both.insert(both.end(), sources.begin(), sources.end());
    lookups_.emplace_back(both);
  }
}

bool BlockSearch::MayMatch(const char* text, std::size_t length) const {
  if (screen_.Ready()) return screen_.MayMatch(text, length);
  if (!guards_.Empty() && guards_.Find(text, length, 0) != kNotFound) return true;
  for (const LiteralFinder& set : sets_) {
    if (set.Find(text, length, 0) == kNotFound) return false;
  }
  return true;
}

bool BlockSearch::LineMayMatch(const char* text, std::size_t start, std::size_t end, bool raw) {
  const char* line = text + start;
  const std::size_t length = end - start;
  if (raw && folder_ && folder_->Fold(line, length, foldedLine_)) {
    if (!guards_.Empty() && guards_.Find(line, length, 0) != kNotFound) return true;
    return MayMatch(reinterpret_cast<const char*>(foldedLine_.bytes.data()), foldedLine_.size);
  }
  return MayMatch(line, length);
}

void BlockSearch::CountMiss() {
  constexpr std::size_t kMissesBeforeSwitch = 64;
  if (++misses_ < kMissesBeforeSwitch || sets_.size() < 2) return;
  primary_ = (primary_ + 1) % sets_.size();
  misses_ = 0;
}

BlockOutcome BlockSearch::Search(const char* block, std::size_t length, std::size_t start,
                                 OnigMatchParam* limits, std::size_t& position) {
  if (sets_.empty() && !regex_ && !screen_.Ready()) return BlockOutcome::Refused;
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
  const char* raw = block + from;
  // The stretch is folded whole only for the engine, or where the folds
  // into the literals are too many to look for.
  const bool fold = folder_ && (sets_.empty() || foldEverything_);
  const bool isFolded = fold && folder_->Fold(raw, to - from, folded_);
  const char* text = isFolded ? reinterpret_cast<const char*>(folded_.bytes.data()) : raw;
  const std::size_t size = isFolded ? folded_.size : to - from;
  std::size_t found = 0;
  BlockOutcome outcome =
      !sets_.empty() ? SearchCandidates(text, size, !fold, found)
      : screen_.Ready()
          ? SearchScreen(text, size, found)
          : SearchEngine(reinterpret_cast<const unsigned char*>(text), size, limits, found);
  if (outcome != BlockOutcome::NoLine)
    position = from + (isFolded ? folded_.offsets[found] : found);
  return outcome;
}

BlockOutcome BlockSearch::SearchCandidates(const char* text, std::size_t size, bool raw,
                                           std::size_t& found) {
  const bool byRuns = raw && !unfoldedRuns_.Empty();
  for (std::size_t at = 0; at < size;) {
    const LiteralFinder& lookup = byRuns ? unfoldedRuns_ : lookups_[primary_];
    const std::size_t literals = byRuns ? 0 : sets_[primary_].Literals().size();
    std::size_t which = 0;
    found = lookup.Find(text, size, at, &which);
    if (found == kNotFound) return BlockOutcome::NoLine;
    // A literal of the only set stands where it is found (at worst one that
    // folding would change: the line is matched anyway). Anything else is
    // looked at in its line.
    if (which < literals && sets_.size() == 1) return BlockOutcome::Candidate;
    std::size_t lineStart = LineStartOf(text, at, found);
    std::size_t lineEnd = LineEndFrom(text, size, found + 1);
    if (LineMayMatch(text, lineStart, lineEnd, raw)) {
      misses_ = 0;
      found = lineStart;
      return BlockOutcome::Candidate;
    }
    if (which < literals) CountMiss();
    at = lineEnd;
  }
  return BlockOutcome::NoLine;
}

BlockOutcome BlockSearch::SearchScreen(const char* text, std::size_t size,
                                       std::size_t& found) const {
  // No match of the screen holds an LF: the line it lies in is the first
  // that may match.
  found = screen_.Find(text, size, 0);
  return found < size ? BlockOutcome::Candidate : BlockOutcome::NoLine;
}

BlockOutcome BlockSearch::SearchEngine(const unsigned char* text, std::size_t size,
                                       OnigMatchParam* limits, std::size_t& found) const {
  for (std::size_t from = 0; from < size;) {
    std::size_t to = size;
    if (encoding_ == ONIG_ENCODING_UTF8) {
      // A line that is not valid UTF-8 is searched around its bad bytes (see
      // RegexEngine::Search), which one search of the block cannot do: it is
      // named, to be matched alone. Valid UTF-8 steps alike in a block.
      std::size_t invalid = FirstInvalidUtf8(text, from, size);
      if (invalid < size) {
        to = LineStartOf(reinterpret_cast<const char*>(text), from, invalid);
        if (to == from) {
          found = from;
          return BlockOutcome::Candidate;
        }
      }
    } else {
      to = SameStepsEnd(encoding_, text, from, size);
    }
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
