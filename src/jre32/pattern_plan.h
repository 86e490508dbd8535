// What an expression tells before any text is searched: the byte strings a
// matching line must hold, and a form of it that can search many lines at
// once. Read conservatively: a construct the reader does not know gives no
// plan at all, so that every line is searched on its own as before.
#pragma once

#include <oniguruma.h>

#include <string>
#include <string_view>
#include <vector>

#include "literal_finder.h"

namespace talve::jre32 {

struct PatternPlan {
  // Every match holds one of these (a line without any cannot match); empty
  // when the expression has none rare enough to be worth looking for.
  std::vector<Literal> literals;
  // Further sets of which a matching line holds one each (with `literals`).
  std::vector<std::vector<Literal>> alsoRequired;
  // Under ignore-case: characters that match a literal's letter without
  // holding it. A line with one of them may match without the literals.
  std::vector<std::string> caseGuards;
  // Searches a block of whole lines such that every match it has in one line
  // taken alone (the way the line search sees it: without its LF or CR LF,
  // ^ and \A at its start, $, \z and \Z at its end) starts where it also has
  // a match in the block. Empty when no such form is known.
  std::string blockPattern;
};

// Plans `pattern` (Oniguruma's Ruby syntax) as it is compiled in `encoding`,
// with ONIG_OPTION_IGNORECASE when `ignoreCase`.
PatternPlan PlanPattern(std::string_view pattern, OnigEncoding encoding, bool ignoreCase);

}  // namespace talve::jre32
