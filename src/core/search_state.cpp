#include "core/search_state.h"

#include "core/string_table.h"

namespace talve {

SearchState& TheSearchState() {
  static SearchState state;
  return state;
}

void StoreRequestFields(SearchState& state, const SearchRequest& request) {
  state.searchString = request.searchString;
  state.filePatterns = request.filePatterns;
  state.patternCount = request.patternCount;
  state.excludedStems = request.excludedStems;
  state.excludedCount = request.excludedCount;
  state.savedDrive = request.savedDrive;
  state.savedFolder = request.savedFolder;
  state.startThroughForeignLink = request.startThroughForeignLink;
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
