#include "core/search_request.h"

#include <string>

#include "core/box_history.h"
#include "core/request_parsing.h"
#include "core/search_job.h"
#include "core/string_table.h"
#include "platform/codepage.h"
#include "platform/drives.h"

namespace talve {
namespace {

constexpr const char* kAllFiles = "*.*";

void ShowWarning(DialogPort& dialog, int messageId) {
  dialog.ShowMessage(LoadString(messageId), "", MessageIcon::Warning, MessageButtons::Ok, false);
}

// The path box's text becomes a history entry; the current-folder entry
// (item data not 0) that navigation keeps at the top is never stored.
void PushPathHistory(DialogControls& dialog) {
  if (dialog.ListCount(kIdPathBox) == 0) return;
  std::string path = CutAtCharBoundary(dialog.Text(kIdPathBox), kMaxBoxTextBytes);
  dialog.SelectListEntry(kIdPathBox, 0);
  if (dialog.ListData(kIdPathBox, 0) != 0) dialog.DeleteListEntry(kIdPathBox, 0);
  PushHistory(dialog, kIdPathBox, path);
}

void ReadExclusions(SearchState& state, DialogControls& dialog) {
  state.excludedCount = 0;
  if (!IsChecked(dialog.CheckState(kIdExclude))) return;
  state.excludedCount = ParseExcludedStems(dialog.Text(kIdExclusionText), state.excludedStems);
}

// The file-mask text with its patterns lowercased A-Z, shown so in its box.
// Folder names are case-sensitive here, so the folder part stays as typed.
std::string ReadFileMask(DialogControls& dialog) {
  std::string mask = CutAtCharBoundary(dialog.Text(kIdFileMask), kMaxBoxTextBytes);
  std::size_t slash = mask.rfind('/');
  std::size_t patternStart = slash == std::string::npos ? 0 : slash + 1;
  LowerAscii(mask.data() + patternStart, mask.size() - patternStart);
  dialog.SetText(kIdFileMask, mask);
  if (mask.empty()) mask = kAllFiles;
  return mask;
}

// Moves to the start folder and fills the patterns; false after message 59160.
bool EnterMaskFolder(SearchState& state, DialogPort& dialog, const std::string& mask) {
  DriveTable& drives = DriveTable::Instance();
  // Masks carry no drive prefix here, so the drive always comes from the box.
  int driveIndex = dialog.SelectedListIndex(kIdDriveBox);
  int drive = driveIndex >= 0 ? static_cast<int>(dialog.ListData(kIdDriveBox, driveIndex)) : 0;
  if (drives.ChangeDrive(drive) < 0) ShowWarning(dialog, 59148);

  FileMaskSplit split = SplitFileMask(mask);
  for (std::string& pattern : state.filePatterns) pattern.clear();
  if (split.hasFolder && drives.ChangeFolder(split.folder) < 0) {
    ShowWarning(dialog, 59160);
    // Back where the request began, so the folder controls tell the truth.
    ReturnToSavedFolder(state);
    return false;
  }
  state.filePatterns = split.patterns;
  state.patternCount = split.patternCount;
  return true;
}

}  // namespace

void OnSearch(SearchState& state, DialogPort& dialog, RegexBinding& regex) {
  if (state.runState.load() != RunState::Idle) return;

  state.hitCount.store(0);
  dialog.ClearResults();

  std::string typed = CutAtCharBoundary(dialog.Text(kIdSearchString), kMaxSearchStringBytes);
  state.searchString = typed;
  if (typed.empty()) {
    ShowWarning(dialog, 59158);
    return;
  }
  PushHistory(dialog, kIdSearchString, typed);
  PushPathHistory(dialog);
  ReadExclusions(state, dialog);

  state.savedFolder = DriveTable::CurrentFolder();
  state.savedDrive = DriveTable::Instance().CurrentDrive();
  state.foundCount.store(0);

  // The history keeps the text as typed; only the search uses the lowercase.
  // A binary search folds ASCII letters only, on both sides: other capitals
  // are searched as typed.
  if (!IsChecked(dialog.CheckState(kIdCaseSensitive))) {
    if (IsChecked(dialog.CheckState(kIdBinary))) {
      LowerAscii(state.searchString);
    } else {
      LowerMultibyte(state.searchString);
    }
  }

  std::string mask = ReadFileMask(dialog);
  if (!EnterMaskFolder(state, dialog, mask)) return;

  StartSearchJob(state, dialog, regex);
}

}  // namespace talve
