#include "search_request.h"

#include <fcntl.h>

#include <optional>
#include <string>
#include <utility>

#include "box_history.h"
#include "codepage.h"
#include "drives.h"
#include "listed_folder.h"
#include "menu_switches.h"
#include "request_parsing.h"
#include "search_job.h"
#include "string_table.h"
#include "walk_threads.h"

namespace talve {
namespace {

constexpr const char* kAllFiles = "*.*";

void ShowWarning(DialogPort& dialog, MessageId message) {
  dialog.ShowMessage(LoadString(message), "", MessageIcon::Warning, MessageButtons::Ok, false);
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

void ReadExclusions(SearchRequest& request, DialogControls& dialog) {
  request.excludedCount = 0;
  if (!IsChecked(dialog.CheckState(kIdExclude))) return;
  request.excludedCount = ParseExcludedStems(dialog.Text(kIdExclusionText), request.excludedStems);
}

bool Checked(DialogControls& dialog, int id) { return IsChecked(dialog.CheckState(id)); }

// The option boxes as the job runs with them. They are disabled from the
// busy state on, so this is what the job would read when it starts.
SearchOptions ReadOptions(DialogControls& dialog) {
  SearchOptions options;
  options.caseSensitive = Checked(dialog, kIdCaseSensitive);
  options.subfolders = Checked(dialog, kIdSubfolders);
  options.oneHitPerFile = Checked(dialog, kIdOneHit);
  options.regex = Checked(dialog, kIdRegex);
  options.binary = Checked(dialog, kIdBinary);
  return options;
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

// The folder the search starts in, as selecting the drive box's drive and
// entering the mask's folder part would reach it, but opened without moving
// there; fills the patterns. A drive that cannot be selected is warned about
// (MessageId::kDriveChangeFailed) and the current one searched. None after the
// message MessageId::kBadFolder.
std::optional<JudgedFolder> OpenStartFolder(SearchRequest& request, DialogPort& dialog,
                                            const std::string& mask) {
  DriveTable& drives = DriveTable::Instance();
  // Masks carry no drive prefix here, so the drive always comes from the box.
  int driveIndex = dialog.SelectedListIndex(kIdDriveBox);
  int drive = driveIndex >= 0 ? static_cast<int>(dialog.ListData(kIdDriveBox, driveIndex)) : 0;
  JudgedFolder start{ListedFolder::Here(), drives.CurrentFolderThroughForeignLink()};
  if (drives.DriveOfPath(start.folder->path) != drive) {
    // The drive's own folder, as selecting the drive would enter it.
    const std::string folder = drives.RememberedFolder(drive);
    JudgedFolder selected;
    if (!folder.empty() && OpenJudged(AT_FDCWD, folder, false, selected)) {
      // Marked when the drive's folder was itself reached through such a link.
      selected.throughForeignLink |= drives.FolderThroughForeignLink(folder);
      start = std::move(selected);
    } else {
      ShowWarning(dialog, MessageId::kDriveChangeFailed);
    }
  }

  FileMaskSplit split = SplitFileMask(mask);
  if (split.hasFolder) {
    JudgedFolder inMask;
    if (!OpenJudged(start.folder->fd, split.folder, start.throughForeignLink, inMask)) {
      ShowWarning(dialog, MessageId::kBadFolder);
      return std::nullopt;
    }
    drives.RecordReached(inMask);
    start = std::move(inMask);
  }
  request.filePatterns = split.patterns;
  request.patternCount = split.patternCount;
  return start;
}

}  // namespace

std::optional<DialogSearch> TakeSearchRequest(SearchState& state, DialogPort& dialog) {
  if (state.runState.load() != RunState::Idle) return std::nullopt;

  state.hitCount.store(0);
  dialog.ClearResults();

  SearchRequest request;
  std::string typed = CutAtCharBoundary(dialog.Text(kIdSearchString), kMaxSearchStringBytes);
  request.searchString = typed;
  if (typed.empty()) {
    ShowWarning(dialog, MessageId::kNoSearchString);
    return std::nullopt;
  }
  PushHistory(dialog, kIdSearchString, typed);
  PushPathHistory(dialog);
  ReadExclusions(request, dialog);

  state.savedFolder = DriveTable::CurrentFolder();
  state.savedDrive = DriveTable::Instance().CurrentDrive();
  state.foundCount.store(0);

  request.codePage = CurrentCodePage();
  request.threads = WalkThreads();
  request.detectEncoding = EncodingDetection();
  request.searchArchives = SearchArchives();
  request.regexReplace = RegexReplace();

  request.options = ReadOptions(dialog);
  request.fuzzy = Checked(dialog, kIdFuzzy);
  // The history keeps the text as typed; only the search uses the lowercase.
  // A binary search folds ASCII letters only, on both sides: other capitals
  // are searched as typed.
  if (!request.options.caseSensitive) {
    if (request.options.binary) {
      LowerAscii(request.searchString);
    } else {
      LowerMultibyte(request.searchString);
    }
  }

  std::string mask = ReadFileMask(dialog);
  std::optional<JudgedFolder> start = OpenStartFolder(request, dialog, mask);
  if (!start) return std::nullopt;
  // Searched all the same; only the replace refuses what lies beyond the link.
  state.startThroughForeignLink = start->throughForeignLink;
  state.request = request;
  DialogSearch search{std::move(request), std::move(start->folder)};
  state.searchFolder = search.start->path;
  return search;
}

void OnSearch(SearchState& state, DialogPort& dialog, RegexBinding& regex) {
  std::optional<DialogSearch> search = TakeSearchRequest(state, dialog);
  if (!search) return;
  BeginSearchJob(state, dialog);
  dialog.StartWorker([&state, &dialog, &regex, search = std::move(*search)] {
    RunSearchJob(state, dialog, regex, search.request, search.start);
  });
}

void BeginSearchJob(SearchState& state, DialogPort& dialog) {
  dialog.SetStatusText(kStatusProgress, CodePageText("検索中..."));
  dialog.Repaint();
  dialog.EnableInputs(false);
  dialog.EnableReplace(false);
  dialog.SetFocus(kIdResults);
  state.closeAfterJob.store(0);
  state.stopRequested.store(0);
  state.hitCount.store(0);
}

}  // namespace talve
