// Searching a block of whole lines for the first line that may match, in one
// pass rather than one engine call per line. Each line it names must still be
// matched on its own; the lines before it have no match.
#pragma once

#include <oniguruma.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automaton_screen.h"
#include "fuzzy_folder.h"
#include "literal_finder.h"
#include "pattern_plan.h"

namespace talve::jre32 {

enum class BlockOutcome {
  Candidate,  // `position` lies in a line that may match
  NoLine,     // no line at or after the start matches
  Undecided,  // the step budget ran out: search the lines from `position` one by one
  Refused,    // this expression cannot be searched by blocks
  Abandoned,  // the abort check asked to stop first
};

class BlockSearch {
 public:
  BlockSearch() = default;
  ~BlockSearch();
  BlockSearch(const BlockSearch&) = delete;
  BlockSearch& operator=(const BlockSearch&) = delete;

  // Takes the plan of `pattern`, the expression just compiled with
  // `options`. `folder` (fuzzy mode only; null otherwise) folds the block as
  // it folds each line. Without `screen`, no automaton screens the lines.
  void Prepare(std::string_view pattern, const PatternPlan& plan, OnigEncoding encoding,
               OnigOptionType options, const FuzzyFolder* folder, bool screen = true);
  void Clear();

  // Lines of the block: LF-terminated, the last one perhaps not, each taken
  // alone (the block's ends are line ends). `start` is a line start; offsets
  // are bytes into `block`. `limits` is the per-line step budget, which one
  // block search must not exceed either.
  BlockOutcome Search(const char* block, std::size_t length, std::size_t start,
                      OnigMatchParam* limits, std::size_t& position);

  // Whether a line (without its LF or CR LF) can hold a match at all: false
  // when it lacks every literal of one of the plan's sets, or the screen
  // finds nothing in it.
  bool MayMatch(const char* text, std::size_t length) const;

 private:
  // One stretch of whole lines: block[from, to).
  BlockOutcome SearchStretch(const char* block, std::size_t from, std::size_t to,
                             OnigMatchParam* limits, std::size_t& position);
  BlockOutcome SearchEngine(const unsigned char* text, std::size_t size, OnigMatchParam* limits,
                            std::size_t& found) const;
  // The first line of text[0, size) that the screen finds a match in.
  BlockOutcome SearchScreen(const char* text, std::size_t size, std::size_t& found) const;
  // The first line of text[0, size) that may match, found through what is
  // looked for; `raw` when the text is not folded yet.
  BlockOutcome SearchCandidates(const char* text, std::size_t size, bool raw, std::size_t& found);
  // The line text[start, end) holds a case guard, or (folded first when raw
  // text in fuzzy mode) a literal of every set.
  bool LineMayMatch(const char* text, std::size_t start, std::size_t end, bool raw);
  // A candidate line lacked another set; after many in a row, another set is
  // looked for (a literal that seemed rare may be common in this text).
  void CountMiss();
  void PrepareLookups(const PatternPlan& plan, const FuzzyFolder* folder);

  // The plan's sets: a line that may match holds a literal of each. One is
  // looked for, the others are checked in the lines where it lies.
  std::vector<LiteralFinder> sets_;
  std::size_t primary_ = 0;
  std::size_t misses_ = 0;  // candidate lines in a row without the other sets
  LiteralFinder guards_;    // the plan's case guards
  // Set k, then what may turn into a literal: case guards, and in fuzzy mode
  // the characters that fold into one; all looked for at once.
  std::vector<LiteralFinder> lookups_;
  // Fuzzy mode: runs of characters that fold only from themselves, of which
  // every line that may match holds one as it stands. Empty when unknown.
  LiteralFinder unfoldedRuns_;
  bool foldEverything_ = false;  // fuzzy mode: too many fold sources to look for
  // Without sets: the automaton over the lines, else the plan's block form.
  AutomatonScreen screen_;
  OnigRegex regex_ = nullptr;
  OnigEncoding encoding_ = nullptr;
  const FuzzyFolder* folder_ = nullptr;
  FoldedText folded_;      // a stretch folded, reused
  FoldedText foldedLine_;  // a candidate line folded, reused
};

}  // namespace talve::jre32
