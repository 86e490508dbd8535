// The busy and idle states of the main dialog's controls: one table, read by
// one function, for the dialog and the headless front alike.
#pragma once

#include <vector>

namespace talve {

// What the table's conditions look at.
struct BusyConditions {
  bool regexAvailable = false;  // the regular-expression library is usable
  bool binaryChecked = false;
  bool regexChecked = false;
};

struct ControlEnable {
  int id;
  bool enabled;
};

// The controls that EnableInputs(idle) sets, in the order it sets them, with
// their new enabled state: the busy state for idle false, the idle state for
// true. A control whose condition does not hold is left out, so that no box
// the option interlocks keep disabled is enabled. Replace, the replacement
// string, the backup, message and application boxes, Exit and the results
// list are never in it.
std::vector<ControlEnable> InputStates(bool idle, const BusyConditions& conditions);

}  // namespace talve
