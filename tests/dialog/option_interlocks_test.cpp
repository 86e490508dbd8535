// The option interlocks as pure rules: a click on the regular-expression,
// fuzzy or binary box, and the start-up rules from the stored bits.
#include "option_interlocks.h"

#include <gtest/gtest.h>

#include "control_ids.h"

namespace talve {
namespace {

// The four boxes as bits, as the dialog tests write them.
constexpr int kCase = 1, kRegex = 2, kFuzzy = 4, kBinary = 8, kAll = 15;
constexpr int kBoxIds[] = {kIdCaseSensitive, kIdRegex, kIdFuzzy, kIdBinary};

InterlockedBoxes FromBits(int checked, int enabled) {
  InterlockedBoxes boxes;
  for (int i = 0; i < 4; ++i) {
    boxes.Box(kBoxIds[i]) = {(checked >> i & 1) != 0, (enabled >> i & 1) != 0};
  }
  return boxes;
}

int CheckedBits(const InterlockedBoxes& boxes) {
  int bits = 0;
  for (int i = 0; i < 4; ++i) bits |= boxes.Box(kBoxIds[i]).checked ? 1 << i : 0;
  return bits;
}

int EnabledBits(const InterlockedBoxes& boxes) {
  int bits = 0;
  for (int i = 0; i < 4; ++i) bits |= boxes.Box(kBoxIds[i]).enabled ? 1 << i : 0;
  return bits;
}

struct ClickCase {
  const char* label;
  bool regexAvailable;
  int checkedBefore;  // before the click
  int enabledBefore;
  int click;
  int checked;  // after the click and its rules
  int enabled;
};

TEST(OptionInterlocks, ClickRules) {
  const ClickCase cases[] = {
      {"regex on checks and locks case", true, 0, kAll, kIdRegex, kCase | kRegex, kAll & ~kCase},
      {"regex off frees case, unchecked, and drops fuzzy", true, kCase | kRegex | kFuzzy,
       kAll & ~kCase, kIdRegex, 0, kAll},
      {"fuzzy on checks regex and case", true, 0, kAll, kIdFuzzy, kCase | kRegex | kFuzzy,
       kAll & ~kCase},
      {"fuzzy off keeps regex", true, kCase | kRegex | kFuzzy, kAll & ~kCase, kIdFuzzy,
       kCase | kRegex, kAll & ~kCase},
      {"binary on clears and locks three", true, kCase | kRegex | kFuzzy, kAll & ~kCase, kIdBinary,
       kBinary, kBinary},
      {"binary off frees three, unchecked", true, kBinary, kBinary, kIdBinary, 0, kAll},
      {"no library: binary on locks case only", false, kCase, kCase | kBinary, kIdBinary, kBinary,
       kBinary},
      {"no library: binary off frees case only", false, kBinary, kBinary, kIdBinary, 0,
       kCase | kBinary},
      {"case has no rule", true, 0, kAll, kIdCaseSensitive, kCase, kAll},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.label);
    InterlockedBoxes boxes = FromBits(c.checkedBefore, c.enabledBefore);
    boxes.Box(c.click).checked = !boxes.Box(c.click).checked;  // the click's own mark
    InterlockedBoxes after = AfterClick(boxes, c.click, c.regexAvailable);
    EXPECT_EQ(CheckedBits(after), c.checked);
    EXPECT_EQ(EnabledBits(after), c.enabled);
  }
}

struct StartupCase {
  const char* label;
  bool regexAvailable;
  int stored;  // the four check marks as the stored bits give them
  int checked;
  int enabled;
};

TEST(OptionInterlocks, StartupRules) {
  const StartupCase cases[] = {
      {"plain", true, 0, 0, kAll},
      {"case only", true, kCase, kCase, kAll},
      {"regex forces case", true, kRegex, kCase | kRegex, kAll & ~kCase},
      {"regex and fuzzy", true, kRegex | kFuzzy, kCase | kRegex | kFuzzy, kAll & ~kCase},
      {"fuzzy alone stays as stored", true, kFuzzy, kFuzzy, kAll},
      {"binary wins over regex, case kept", true, kCase | kRegex | kFuzzy | kBinary,
       kCase | kBinary, kBinary},
      {"no library: regex bits dropped", false, kRegex | kFuzzy, 0, kCase | kBinary},
      {"no library, binary", false, kBinary, kBinary, kBinary},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Without the library the dialog starts with both boxes disabled.
    const int enabled = c.regexAvailable ? kAll : kCase | kBinary;
    InterlockedBoxes after = AtStartup(FromBits(c.stored, enabled), c.regexAvailable);
    EXPECT_EQ(CheckedBits(after), c.checked);
    EXPECT_EQ(EnabledBits(after), c.enabled);
  }
}

}  // namespace
}  // namespace talve
