/*
 * Picks a wait text from the run state and raises the stop flag.
 */
#include "stop_command.h"

#include "string_table.h"

namespace talve {

std::string OnStop(SearchState& state) {
  std::string text;
  switch (state.runState.load()) {
    case RunState::Searching:
      text = CodePageText(kWaitForSearchStopText);
      break;
    case RunState::Replacing:
      text = CodePageText(kWaitForReplaceStopText);
      break;
    case RunState::Idle:
      break;
  }
  // An idle press leaves 1 here until a Begin step clears it.
  state.stopRequested.store(1);
  return text;
}

}  // namespace talve
