// One match record's state inside the library: the code page, the compiled
// expression, its plan for searching blocks of lines, and the buffers that
// matching reuses from call to call. Each record has its own, so records on
// different threads share nothing but Oniguruma's read-only tables.
#pragma once

#include <oniguruma.h>

#include <cstdint>
#include <string>
#include <vector>

#include "block_search.h"
#include "fuzzy_folder.h"

namespace talve::jre32 {

// What a match made of its line: an answer, or why there is none (the cases
// of JreMatchStatus).
enum class MatchOutcome { Match, NoMatch, Undecided, Abandoned, Refused };

// Asked before each line's search; non-zero makes the line Abandoned.
using AbortCheck = std::int32_t (*)(void* context);

// Each line's search has a budget of backtracking steps (Oniguruma's retry
// counters; a million take about 25 ms on a current desktop): at most
// kStepsPerStart from one start position, where a nested quantifier explodes,
// and kStepsPerLine in all, for many starts of moderate cost. Over budget the
// line is undecided. So a line costs at most about 100 ms, and the abort check
// before each line sees a stop within that.
inline constexpr unsigned long kStepsPerStart = 500000;
inline constexpr unsigned long kStepsPerLine = 4000000;

class RegexEngine {
 public:
  // Starts in the locale's character set (LC_CTYPE as the process set it).
  RegexEngine();
  ~RegexEngine();
  RegexEngine(const RegexEngine&) = delete;
  RegexEngine& operator=(const RegexEngine&) = delete;

  // Chooses the encoding of later compiles by iconv name; any name that is not
  // UTF-8, Shift_JIS/CP932 or EUC-JP is single-byte.
  void SetCodePage(const char* iconvName);
  // Compiles `pattern` (NUL-terminated); false with Message() set on an error,
  // and then no expression is left for Match.
  bool Compile(const char* pattern, bool fuzzy);
  // First match at or after byte `start` of the `lineLength` bytes at `line`
  // (NUL bytes included), its trailing LF or CR LF left out. Offsets are bytes
  // into `line`; `position` and `length` are written on Match only. Each line
  // gets a bounded number of backtracking steps: past them it is Undecided.
  MatchOutcome Match(const char* line, std::size_t lineLength, std::int32_t start,
                     std::int32_t& position, std::int32_t& length);
  // The first of the LF-terminated lines of block[0, length), from the line
  // that starts at `start` on, that may match when matched alone: `position`
  // lies in it. Undecided: the lines from `position` on must be matched one
  // by one. Refused: match these lines one by one (this expression keeps to
  // single lines, or most lines match lately).
  BlockOutcome SearchLines(const char* block, std::size_t length, std::size_t start,
                           std::size_t& position);
  // Whether later compiles screen lines with an automaton where they can
  // (on by default; the tests compare both ways).
  void SetScreening(bool on) { screening_ = on; }
  // The check asked before each later line's search; null for none.
  void SetAbortCheck(AbortCheck check, void* context);
  // Capture groups of the compiled expression (group 0 not counted); -1
  // without one.
  int GroupCount() const;
  // Groups 0 to count - 1 of the last Match that matched, as begin and end
  // byte offsets into its line (-1, -1 for a group that took no part); how
  // many were written. 0 when the last Match did not match or was fuzzy,
  // whose groups lie in the folded text.
  int GroupSpans(std::int32_t* spans, int count) const;
  // The number of the group called name[0, length): of several groups of
  // that name, the last that took part in the last match, else the last of
  // them. 0 for no such name.
  int GroupNumber(const char* name, std::size_t length) const;
  // Groups are no longer asked for: the block search matched lines of its own.
  void ForgetGroups() { groupsValid_ = false; }
  const std::string& Message() const { return message_; }

 private:
  struct Encoding {
    OnigEncoding onig;
    const char* iconvName;  // null for single-byte
  };
  static Encoding EncodingNamed(const char* iconvName);
  MatchOutcome Search(const unsigned char* text, std::size_t length, std::size_t start,
                      std::int32_t& position, std::int32_t& matchLength);
  // Search for UTF-8 text whose byte `invalid` starts no valid character.
  MatchOutcome SearchBetweenInvalid(const unsigned char* text, std::size_t length,
                                    std::size_t start, std::size_t invalid, std::int32_t& position,
                                    std::int32_t& matchLength);
  bool AbortRequested() const { return abortCheck_ && abortCheck_(abortContext_) != 0; }
  // Counts whether a candidate line matched, to see when nearly all do.
  void CountCandidate(bool hit);
  void SetOnigMessage(int code, OnigErrorInfo* info);

  Encoding encoding_;
  OnigRegex regex_ = nullptr;
  OnigRegion* region_ = nullptr;
  OnigMatchParam* limits_ = nullptr;  // the step budget of a line
  AbortCheck abortCheck_ = nullptr;
  void* abortContext_ = nullptr;
  bool fuzzy_ = false;
  bool groupsValid_ = false;  // region_ holds the groups of the last Match
  bool screening_ = true;
  FuzzyFolder folder_;
  FoldedText foldedLine_;  // the line folded, reused in fuzzy mode
  BlockSearch blocks_;
  int candidates_ = 0;         // candidate lines matched in the current window
  int candidateHits_ = 0;      // of which matched
  int blocksLeftToLines_ = 0;  // block searches still to refuse
  std::string message_;
};

}  // namespace talve::jre32
