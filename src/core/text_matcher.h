// The matchers of the walk: one call that finds the next place where the search
// string's bytes match in a block, behind it the plain, case-insensitive,
// binary and regular-expression forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/regex_binding.h"

namespace talve {

inline constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

enum class MatchKind {
  Plain,            // bytes compared exactly
  CaseInsensitive,  // text lowered multibyte-aware; the needle is already lowered
  Binary,           // ASCII letters compared without case, other bytes exactly
  Regex,            // the regular-expression binding, one piece at a time
};

class TextMatcher {
 public:
  virtual ~TextMatcher() = default;

  // Byte offset into `data` of the first place at or after `from` where the
  // needle matches with all its bytes inside data[0, size); kNoMatch if none.
  // Plain and case-insensitive matches are raw: whether the offset starts a
  // character of its piece is the caller's check. The regex matcher searches
  // all `size` bytes, NUL bytes included, needs data[size] == '\0' and
  // reports the binding's match offset.
  virtual std::size_t Find(const char* data, std::size_t size, std::size_t from) const = 0;

  // The needle's length in bytes (0 for the regex matcher).
  virtual std::size_t NeedleLength() const = 0;

  // Pieces so far for which Find had no answer and gave kNoMatch: the regex
  // library gave up on them. The other kinds decide every piece.
  virtual std::uint64_t UndecidedCount() const { return 0; }

  MatchKind Kind() const { return kind_; }

 protected:
  explicit TextMatcher(MatchKind kind) : kind_(kind) {}

 private:
  MatchKind kind_;
};

// A matcher for `needle` (lowered already unless `kind` is Plain or Regex),
// which holds whole characters as the request cuts it.
// `regex` must outlive the matcher and is used only by the Regex kind.
std::unique_ptr<TextMatcher> MakeTextMatcher(MatchKind kind, const std::string& needle,
                                             RegexBinding* regex = nullptr);

}  // namespace talve
