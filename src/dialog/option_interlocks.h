// The rules that keep the case-sensitive, regular-expression, fuzzy and
// binary boxes consistent with each other and with the regular-expression
// library: on a click and at start-up. Pure functions of the four boxes, for
// the dialog and the batch front end alike.
#pragma once

#include <cstdint>

namespace talve {

struct CheckBoxState {
  bool checked = false;
  bool enabled = true;
};

struct InterlockedBoxes {
  CheckBoxState caseSensitive;
  CheckBoxState regex;
  CheckBoxState fuzzy;
  CheckBoxState binary;

  // The box of control `id` (one of the four).
  CheckBoxState& Box(int id);
  const CheckBoxState& Box(int id) const;
};

// The boxes after a click on box `clickedId`, whose check mark has already
// changed. Only the regular-expression, fuzzy and binary boxes have rules; a
// click on another box changes nothing else.
InterlockedBoxes AfterClick(InterlockedBoxes boxes, int clickedId, bool regexAvailable);

// The start-up rules, given the four check marks as stored (the regular-
// expression and fuzzy marks as their stored bits) and the enabled states the
// dialog starts with.
InterlockedBoxes AtStartup(InterlockedBoxes stored, bool regexAvailable);

// The option flags (OptionFlags) `asked` after their four interlocked boxes
// have been checked in turn, as a user would click them: case-sensitive,
// regular expression, fuzzy, then binary (which so wins), each click with its
// rules, the regular-expression library taken as at hand. The other flags
// stay as asked.
std::uint32_t InterlockedOptions(std::uint32_t asked);

}  // namespace talve
