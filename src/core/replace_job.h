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

// The Replace button's first steps, on the user-interface thread: checks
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

}  // namespace talve
