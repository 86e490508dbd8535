// The busy-state table as the dialog and the headless front apply it: which
// controls EnableInputs sets, in which order, and which it leaves alone.
#include "busy_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control_ids.h"
#include "support/memory_dialog.h"

namespace talve {
namespace {

// Every control of the table, in the order EnableInputs sets them.
const std::vector<int> kTableOrder = {
    kIdStop,          kIdSearch,        kIdSearchString, kIdFileMask, kIdSubfolders,
    kIdOneHit,        kIdExclude,       kIdBinary,       kIdRegex,    kIdFuzzy,
    kIdCaseSensitive, kIdExclusionText, kIdFolderList,   kIdDriveBox, kIdPathBox};

struct BusyCase {
  const char* label;
  BusyConditions conditions;
  std::vector<int> leftAlone;  // besides the controls the table never names
};

TEST(BusyState, TableSetsEveryControlInOrderUnlessItsConditionFails) {
  const BusyCase cases[] = {
      {"plain", {true, false, false}, {}},
      {"regex checked: case stays locked", {true, false, true}, {kIdCaseSensitive}},
      {"binary checked: three stay locked",
       {true, true, false},
       {kIdRegex, kIdFuzzy, kIdCaseSensitive}},
      {"binary and regex checked", {true, true, true}, {kIdRegex, kIdFuzzy, kIdCaseSensitive}},
      {"no library", {false, false, false}, {kIdRegex, kIdFuzzy}},
      {"no library, binary", {false, true, false}, {kIdRegex, kIdFuzzy, kIdCaseSensitive}},
  };
  for (const BusyCase& c : cases) {
    for (bool idle : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (idle ? ", idle" : ", busy"));
      std::vector<int> ids;
      for (const ControlEnable& control : InputStates(idle, c.conditions)) {
        ids.push_back(control.id);
        // Stop is usable exactly while a job runs; everything else the other way round.
        EXPECT_EQ(control.enabled, (control.id == kIdStop) != idle) << control.id;
      }
      std::vector<int> expected;
      for (int id : kTableOrder) {
        if (std::find(c.leftAlone.begin(), c.leftAlone.end(), id) == c.leftAlone.end()) {
          expected.push_back(id);
        }
      }
      EXPECT_EQ(ids, expected);
    }
  }
}

// The headless dialog applies the same table: a box that the interlocks keep
// disabled stays so through a busy and an idle switch, and the controls the
// table does not name keep their state.
TEST(BusyState, HeadlessDialogAppliesTheTable) {
  MemoryDialog dialog;
  dialog.regexAvailable = true;
  dialog.checks[kIdRegex] = kCheckChecked;
  dialog.EnableControl(kIdCaseSensitive, false);
  dialog.EnableControl(kIdReplace, true);
  dialog.EnableControl(kIdBackup, false);

  dialog.EnableInputs(false);
  EXPECT_TRUE(dialog.IsControlEnabled(kIdStop));
  for (int id : {kIdSearch, kIdRegex, kIdFuzzy, kIdBinary, kIdPathBox}) {
    EXPECT_FALSE(dialog.IsControlEnabled(id)) << id;
  }
  dialog.EnableInputs(true);
  EXPECT_FALSE(dialog.IsControlEnabled(kIdStop));
  for (int id : {kIdSearch, kIdRegex, kIdFuzzy, kIdBinary, kIdPathBox}) {
    EXPECT_TRUE(dialog.IsControlEnabled(id)) << id;
  }
  EXPECT_FALSE(dialog.IsControlEnabled(kIdCaseSensitive));
  EXPECT_TRUE(dialog.IsControlEnabled(kIdReplace));
  EXPECT_FALSE(dialog.IsControlEnabled(kIdBackup));
}

}  // namespace
}  // namespace talve
