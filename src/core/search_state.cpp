#include "core/search_state.h"

#include "core/string_table.h"

namespace talve {

SearchState& TheSearchState() {
  static SearchState state;
  return state;
}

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
  state.stopRequested.store(1);
  return text;
}

}  // namespace talve
