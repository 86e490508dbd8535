// A screen of lines before Oniguruma for expressions without literals worth
// looking for: the expression read into a looser one that an automaton
// (RE2, over bytes) searches without backtracking. Every text that
// Oniguruma matches within a line is matched by the looser form too, so a
// line it passes over has no match; a line it finds is still matched by
// Oniguruma. Read conservatively: a construct the reader does not know gives
// no screen, and the lines go to Oniguruma as before.
#pragma once

#include <oniguruma.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace talve::jre32 {

// The looser form of `pattern` (Oniguruma's Ruby syntax, compiled in
// `encoding`, with ONIG_OPTION_IGNORECASE when `ignoreCase`) as an RE2
// expression over bytes (Latin-1 mode), or empty when there is none. None of
// its matches holds an LF.
std::string ScreenPattern(std::string_view pattern, OnigEncoding encoding, bool ignoreCase);

class AutomatonScreen {
 public:
  AutomatonScreen();
  ~AutomatonScreen();
  AutomatonScreen(const AutomatonScreen&) = delete;
  AutomatonScreen& operator=(const AutomatonScreen&) = delete;

  // False, leaving no screen, when the pattern has no looser form or the
  // automaton refuses it.
  bool Prepare(std::string_view pattern, OnigEncoding encoding, bool ignoreCase);
  void Clear();
  bool Ready() const { return re_ != nullptr; }

  // The first offset at or after `from` where a match of the looser form
  // starts in text[0, size) (which lies in one line), or size when none.
  std::size_t Find(const char* text, std::size_t size, std::size_t from) const;
  // Whether text[0, size) holds a match of the looser form.
  bool MayMatch(const char* text, std::size_t size) const;

 private:
  std::unique_ptr<re2::RE2> re_;
};

}  // namespace talve::jre32
