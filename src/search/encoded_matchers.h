// The search string's matchers for every code page a file may be read in:
// the system's at once, the others when the first file in them turns up.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "codepage.h"
#include "regex_binding.h"
#include "text_matcher.h"

namespace talve {

class EncodedMatchers {
 public:
  // `needle` is the search string in `system`, the code page files without
  // an encoding of their own are read in, lowered as the
  // request lowers it for `kind`. A regular expression matches through
  // `systemRecord` in the system code page when one is given (a searching
  // thread's own), else through the binding's record; in the other code
  // pages through records of its own, which watch `stop`. `regex` and
  // `systemRecord` must outlive this.
  EncodedMatchers(MatchKind kind, const std::string& needle, RegexBinding& regex,
                  RegexRecord* systemRecord, const std::atomic<std::int32_t>* stop,
                  CodePageKind system);

  // The matcher for text in `codePage`. One whose code page cannot hold the
  // search string finds nothing: no text in it can hold the string either.
  // A regular expression that the code page cannot express is matched
  // through a UTF-8 copy of each piece instead.
  const TextMatcher& For(CodePageKind codePage);
  const TextMatcher& ForSystem() const { return *matchers_[Slot(system_)]; }
  // Lines the regex library gave up on so far, in every code page.
  std::uint64_t UndecidedCount() const;

 private:
  static std::size_t Slot(CodePageKind kind) { return static_cast<std::size_t>(kind); }
  std::unique_ptr<TextMatcher> MakeFor(CodePageKind codePage);
  std::unique_ptr<TextMatcher> MakeRegexFor(CodePageKind codePage);

  const MatchKind kind_;
  const std::string needle_;
  RegexBinding& regex_;
  const std::atomic<std::int32_t>* stop_;
  const CodePageKind system_;
  std::array<std::unique_ptr<TextMatcher>, 4> matchers_;
  std::array<std::unique_ptr<RegexRecord>, 4> records_;  // the other code pages' own
};

}  // namespace talve
