#include "batch_search.h"

#include <string>

#include "core/search_request.h"
#include "core/string_table.h"
#include "platform/codepage.h"
#include "platform/drives.h"

namespace talve::batch {
namespace {

void WriteLine(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

void CheckBox(MemoryDialog& dialog, int id, bool checked) {
  dialog.SetCheckState(id, checked ? kCheckChecked : kCheckUnchecked);
}

void SetBoxes(const BatchOptions& options, MemoryDialog& dialog) {
  CheckBox(dialog, kIdCaseSensitive, options.caseSensitive);
  CheckBox(dialog, kIdSubfolders, options.subfolders);
  CheckBox(dialog, kIdOneHit, options.oneHit);
  CheckBox(dialog, kIdRegex, options.regex);
  CheckBox(dialog, kIdFuzzy, options.fuzzy);
  CheckBox(dialog, kIdBinary, options.binary);
  CheckBox(dialog, kIdExclude, options.exclude);
  // Messages at the end would only repeat the status lines.
  CheckBox(dialog, kIdMessageAtEnd, false);
  dialog.SetText(kIdSearchString, options.searchString);
  dialog.SetText(kIdFileMask, options.mask);
  dialog.SetText(kIdExclusionText, options.excludeText);
}

// What the dialog's folder navigation leaves behind after picking `folder`:
// it is the current folder, the path box's current-folder entry, and the
// drive box stands on its drive. False, after message 59149, if it cannot be
// entered.
bool EnterStartFolder(const std::string& folder, MemoryDialog& dialog) {
  DriveTable& drives = DriveTable::Instance();
  if (folder.empty() || drives.ChangeFolder(folder) < 0) {
    dialog.ShowMessage(LoadString(59149), "", MessageIcon::Warning, MessageButtons::Ok, false);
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

bool HasMessage(const MemoryDialog& dialog, int id) {
  std::string text = LoadString(id);
  for (const ShownMessage& message : dialog.messages) {
    if (message.text == text) return true;
  }
  return false;
}

}  // namespace

void ConnectMessagesTo(MemoryDialog& dialog, std::FILE* err) {
  dialog.answerMessage = [err](const ShownMessage& message) {
    // Keep the order of what the terminal shows.
    std::fflush(stdout);
    WriteLine(err, CodePageToUtf8(message.text));
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  };
}

BatchSearchOutcome RunBatchSearch(const BatchOptions& options, MemoryDialog& dialog,
                                  SearchState& state, RegexBinding& regex, std::FILE* out,
                                  std::FILE* err, bool keepResultsList) {
  BatchSearchOutcome outcome;
  if (options.regex && regex.Open() == 0) {
    WriteLine(err, "talve-batch: the regular-expression library (libjre32.so) is not available");
    return outcome;
  }
  SetBoxes(options, dialog);
  if (!EnterStartFolder(options.folder, dialog)) return outcome;

  dialog.threadedWorkers = false;
  dialog.onResultLine = [&dialog, out, keepResultsList](const ResultLine& line) {
    WriteLine(out, line.text);
    // The line is not used after this call; dropping it keeps memory flat.
    if (!keepResultsList) dialog.results.clear();
  };
  OnSearch(state, dialog, regex);
  std::fflush(out);

  outcome.jobRan = !dialog.enableInputsCalls.empty();
  // Lines the library could not decide leave the answer open: not a success.
  outcome.failed = !outcome.jobRan || HasMessage(dialog, 59166) || state.undecidedLines > 0;
  outcome.hitCount = state.hitCount.load();
  return outcome;
}

void PrintStatusLines(MemoryDialog& dialog, std::FILE* err) {
  WriteLine(err, "status0: " + CodePageToUtf8(dialog.statusText[0]));
  WriteLine(err, "status1: " + CodePageToUtf8(dialog.statusText[1]));
}

}  // namespace talve::batch
