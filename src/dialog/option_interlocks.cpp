#include "option_interlocks.h"

#include "control_ids.h"
#include "option_boxes.h"

namespace talve {
namespace {

constexpr CheckBoxState kCheckedAndLocked{true, false};

}  // namespace

CheckBoxState& InterlockedBoxes::Box(int id) {
  switch (id) {
    case kIdRegex:
      return regex;
    case kIdFuzzy:
      return fuzzy;
    case kIdBinary:
      return binary;
    default:
      return caseSensitive;
  }
}

const CheckBoxState& InterlockedBoxes::Box(int id) const {
  return const_cast<InterlockedBoxes&>(*this).Box(id);
}

InterlockedBoxes AfterClick(InterlockedBoxes boxes, int clickedId, bool regexAvailable) {
  switch (clickedId) {
    case kIdRegex:
      // A regular expression is case-sensitive; without one the case is free
      // again, unchecked, and fuzzy matching goes too.
      if (boxes.regex.checked) {
        boxes.caseSensitive = kCheckedAndLocked;
      } else {
        boxes.fuzzy.checked = false;
        boxes.caseSensitive = {false, true};
      }
      break;
    case kIdFuzzy:
      // Fuzzy matching is a regular expression; unchecking it keeps the expression.
      if (boxes.fuzzy.checked) {
        boxes.caseSensitive = kCheckedAndLocked;
        boxes.regex.checked = true;
      }
      break;
    case kIdBinary: {
      // A binary search is neither case-sensitive nor a regular expression.
      const bool binary = boxes.binary.checked;
      if (binary) {
        boxes.caseSensitive.checked = false;
        boxes.regex.checked = false;
        boxes.fuzzy.checked = false;
      }
      boxes.caseSensitive.enabled = !binary;
      if (regexAvailable) {
        boxes.regex.enabled = !binary;
        boxes.fuzzy.enabled = !binary;
      }
      break;
    }
    default:
      break;
  }
  return boxes;
}

InterlockedBoxes AtStartup(InterlockedBoxes stored, bool regexAvailable) {
  // Binary wins: the regular-expression boxes stay unchecked, their bits unused.
  if (stored.binary.checked) {
    stored.regex = {false, false};
    stored.fuzzy = {false, false};
    stored.caseSensitive.enabled = false;
    return stored;
  }
  // Without the library their bits are not applied either.
  if (!regexAvailable) {
    stored.regex.checked = false;
    stored.fuzzy.checked = false;
  }
  if (stored.regex.checked) stored.caseSensitive = kCheckedAndLocked;
  return stored;
}

std::uint32_t InterlockedOptions(std::uint32_t asked) {
  constexpr int kClicks[] = {kIdCaseSensitive, kIdRegex, kIdFuzzy, kIdBinary};
  InterlockedBoxes boxes;
  for (int id : kClicks) {
    if (!HasOption(asked, OptionBoxOf(id)->flag)) continue;
    boxes.Box(id).checked = true;
    boxes = AfterClick(boxes, id, /*regexAvailable=*/true);
  }
  std::uint32_t options = asked;
  for (int id : kClicks)
    options = WithOption(options, OptionBoxOf(id)->flag, boxes.Box(id).checked);
  return options;
}

}  // namespace talve
