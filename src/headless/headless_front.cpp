#include "headless_front.h"

#include <optional>

#include "drives.h"
#include "replace_request.h"
#include "search_request.h"
#include "string_table.h"
#include "undo_request.h"

namespace talve {

bool EnterStartFolder(HeadlessDialog& dialog, const std::string& folder) {
  DriveTable& drives = DriveTable::Instance();
  if (folder.empty() || drives.ChangeFolder(folder) < 0) {
    dialog.ShowMessage(LoadString(MessageId::kFolderChangeFailed), "", MessageIcon::Warning,
                       MessageButtons::Ok, false);
    return false;
  }
  dialog.InsertListEntry(kIdPathBox, 0, DriveTable::CurrentFolder(), 1);
  dialog.SelectListEntry(kIdPathBox, 0);
  int current = drives.CurrentDrive();
  for (const Drive& drive : drives.Drives()) {
    dialog.InsertListEntry(kIdDriveBox, -1, DriveBoxText(drive), drive.number);
    if (drive.number == current) {
      dialog.SelectListEntry(kIdDriveBox, dialog.ListCount(kIdDriveBox) - 1);
    }
  }
  return true;
}

SearchOutcome RunSearch(SearchState& state, DialogPort& dialog, RegexBinding& regex) {
  std::optional<DialogSearch> search = TakeSearchRequest(state, dialog);
  if (!search) return SearchOutcome::kRequestFailed;
  BeginSearchJob(state, dialog);
  return RunSearchJob(state, dialog, regex, search->request, search->start);
}

ReplaceOutcome RunReplace(SearchState& state, DialogPort& dialog, const RegexBinding& regex) {
  std::optional<ReplaceRequest> request = TakeReplaceRequest(state, dialog, regex);
  if (!request) return ReplaceOutcome::kRefused;
  BeginReplaceJob(state, dialog);
  return RunReplaceJob(state, dialog, *request);
}

UndoOutcome RunUndo(SearchState& state, DialogPort& dialog) {
  UndoOutcome ended;
  std::optional<UndoRequest> request = TakeUndoRequest(state, dialog, ended);
  if (!request) return ended;
  BeginUndoJob(state, dialog);
  return RunUndoJob(state, dialog, *request);
}

}  // namespace talve
