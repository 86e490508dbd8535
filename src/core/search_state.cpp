#include "core/search_state.h"

#include "core/string_table.h"
#include "platform/drives.h"

namespace talve {

void ReturnToFolder(std::int32_t drive, const std::string& folder) {
  DriveTable& drives = DriveTable::Instance();
  drives.ChangeDrive(drive);
  drives.ChangeFolder(folder);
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
