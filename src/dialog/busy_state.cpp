/*
 * Works out which dialog controls to enable or disable when a job starts or ends. InputStates
 * walks kBusyTable in order, asks Holds whether each row applies under the caller's conditions,
 * and takes the row's busy or idle column. It only returns the list; applying it is left to the
 * caller.
 */
#include "busy_state.h"

#include "control_ids.h"

namespace talve {
namespace {

// When an entry of the table applies.
enum class BusyCondition {
  Always,
  RegexAvailableNotBinary,  // the library is usable and the binary box is unchecked
  NeitherRegexNorBinary,    // neither the regular-expression nor the binary box is checked
};

struct BusyRule {
  int id;
  bool enabledWhileBusy;
  bool enabledWhileIdle;
  BusyCondition condition;
};

constexpr BusyRule kBusyTable[] = {
    {kIdStop, true, false, BusyCondition::Always},
    {kIdSearch, false, true, BusyCondition::Always},
    {kIdSearchString, false, true, BusyCondition::Always},
    {kIdFileMask, false, true, BusyCondition::Always},
    {kIdSubfolders, false, true, BusyCondition::Always},
    {kIdOneHit, false, true, BusyCondition::Always},
    {kIdExclude, false, true, BusyCondition::Always},
    {kIdBinary, false, true, BusyCondition::Always},
    {kIdRegex, false, true, BusyCondition::RegexAvailableNotBinary},
    {kIdFuzzy, false, true, BusyCondition::RegexAvailableNotBinary},
    {kIdCaseSensitive, false, true, BusyCondition::NeitherRegexNorBinary},
    {kIdExclusionText, false, true, BusyCondition::Always},
    {kIdFolderList, false, true, BusyCondition::Always},
    {kIdDriveBox, false, true, BusyCondition::Always},
    {kIdPathBox, false, true, BusyCondition::Always},
};

// With the binary box checked both conditional kinds fail, so the regex, fuzzy and case rows drop
// out and 12 of the 15 remain.
bool Holds(BusyCondition condition, const BusyConditions& conditions) {
  switch (condition) {
    case BusyCondition::Always:
      return true;
    case BusyCondition::RegexAvailableNotBinary:
      return conditions.regexAvailable && !conditions.binaryChecked;
    case BusyCondition::NeitherRegexNorBinary:
      return !conditions.regexChecked && !conditions.binaryChecked;
  }
  // Reached only by a value outside the enumerators.
  return true;
}

}  // namespace

std::vector<ControlEnable> InputStates(bool idle, const BusyConditions& conditions) {
  std::vector<ControlEnable> states;
  for (const BusyRule& rule : kBusyTable) {
    // The condition counts in both directions: a skipped control is not disabled for the busy
    // state either.
    if (!Holds(rule.condition, conditions)) continue;
    states.push_back({rule.id, idle ? rule.enabledWhileIdle : rule.enabledWhileBusy});
  }
  return states;
}

}  // namespace talve
