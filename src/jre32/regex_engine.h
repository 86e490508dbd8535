// One match record's state inside the library: the code page, the compiled
// expression and the buffers that fuzzy matching reuses from line to line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <oniguruma.h>

#include "fuzzy_folder.h"

namespace talve::jre32 {

// What a match made of its line: an answer, or why there is none (the cases
// of JreMatchStatus).
enum class MatchOutcome { Match, NoMatch, Undecided, Abandoned, Refused };

// Asked before each line's search; non-zero makes the line Abandoned.
using AbortCheck = std::int32_t (*)(void* context);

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
  // The check asked before each later line's search; null for none.
  void SetAbortCheck(AbortCheck check, void* context);
  const std::string& Message() const { return message_; }

 private:
  struct Encoding {
    OnigEncoding onig;
    const char* iconvName;  // null for single-byte
  };
  static Encoding EncodingNamed(const char* iconvName);
  MatchOutcome Search(const unsigned char* text, std::size_t length, std::size_t start,
                      std::int32_t& position, std::int32_t& matchLength);
  bool AbortRequested() const { return abortCheck_ && abortCheck_(abortContext_) != 0; }
  void SetOnigMessage(int code, OnigErrorInfo* info);

  Encoding encoding_;
  OnigRegex regex_ = nullptr;
  OnigRegion* region_ = nullptr;
  OnigMatchParam* limits_ = nullptr;  // the step budget of a line
  AbortCheck abortCheck_ = nullptr;
  void* abortContext_ = nullptr;
  bool fuzzy_ = false;
  FuzzyFolder folder_;
  std::string folded_;                  // the line folded, reused in fuzzy mode
  std::vector<std::uint32_t> offsets_;  // folded byte -> byte in the line
  std::string message_;
};

}  // namespace talve::jre32
