// The Replace button and its worker: rewrites the listed lines of every file
// with hits, through a temporary file beside it, never leaving a file torn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialog_port.h"
#include "core/job_view.h"
#include "core/search_state.h"
#include "platform/codepage_names.h"

namespace talve {

// A replace as the Replace button takes it from the dialog on the
// user-interface thread, before the worker starts. The results list cannot
// change while the job runs, so its tags are taken once here.
struct ReplaceRequest {
  std::string searchText;   // the search-string box, at most 255 bytes
  std::string replacement;  // the replacement-string box, at most 255 bytes; may be empty
  bool caseSensitive = false;
  bool backup = false;          // keep each old text as a backup
  std::vector<ResultTag> tags;  // every results line's tag, in list order
};

// How a replace ended.
enum class ReplaceOutcome {
  kFinished,     // every file with listed hits was rewritten
  kStopped,      // the user stopped it, closed the window, or cancelled after an internal error
  kFilesLeft,    // it ran to its end, but left some files with hits as they were
  kDriveFailed,  // the search's drive could not be selected: no file touched
  kRefused,      // the request refused (results not valid) or the question was not
                 // answered Yes (or a job ran): no job started
};

// Steps 1 to 6 of the Replace button, on the user-interface thread: checks
// that the results still belong to the search box's text (and are not binary
// hits), asks for confirmation and records the replacement in its history.
// Nothing when the command ends there.
std::optional<ReplaceRequest> TakeReplaceRequest(SearchState& state, DialogPort& dialog);

// The steps after the confirmation: focus, busy state, flags cleared, status.
void BeginReplaceJob(SearchState& state, DialogPort& dialog);

// The Replace button: TakeReplaceRequest, BeginReplaceJob, then the job on a
// worker thread; returns once the job has started.
void OnReplace(SearchState& state, DialogPort& dialog);

// The job, on the worker thread: rewrites every file with listed hits
// (skipping, with a message, files that changed since the search or cannot be
// written), then reports the two counts and gives the dialog back. The box
// "message at the end" is the only one it reads, when it ends.
ReplaceOutcome RunReplaceJob(SearchState& state, JobView& view, const ReplaceRequest& request);

// The rewritten hit line: every occurrence of `searchText` in `piece` replaced
// by `replacement`, left to right, without overlaps; bytes outside the
// occurrences exactly as read. Case-insensitive unless `caseSensitive`. All
// three texts are in the system code page.
std::string ReplaceInLine(std::string_view piece, std::string_view searchText,
                          std::string_view replacement, bool caseSensitive);
// The same into `output`; `matchCopy` and `loweredSearch` are scratch buffers
// that the job keeps from line to line, so a line allocates nothing once they
// have grown. The output may be longer than a piece; it is never cut.
void ReplaceInLine(std::string_view piece, std::string_view searchText,
                   std::string_view replacement, bool caseSensitive, std::string& output,
                   std::string& matchCopy, std::string& loweredSearch);
// Both with the three texts in code page `kind` (a file's own): characters,
// and letter case, are those of `kind`.
std::string ReplaceInLineIn(CodePageKind kind, std::string_view piece, std::string_view searchText,
                            std::string_view replacement, bool caseSensitive);
void ReplaceInLineIn(CodePageKind kind, std::string_view piece, std::string_view searchText,
                     std::string_view replacement, bool caseSensitive, std::string& output,
                     std::string& matchCopy, std::string& loweredSearch);

// The path with the extension of its file name (from the name's last ".",
// searched back to the name's second byte) replaced by ".bak"; a name without
// one gets ".bak" appended: "/doc/A.TXT" -> "/doc/A.bak", "x.tar.gz" ->
// "x.tar.bak", "/my.dir/README" -> "/my.dir/README.bak".
std::string MakeBackupName(std::string_view path);

}  // namespace talve
