// The menu command "置換を元に戻す(&U)", on the user-interface thread.
#pragma once

#include <optional>

#include "dialog_port.h"
#include "search_state.h"
#include "undo_job.h"

namespace talve {

// The steps of the menu command "置換を元に戻す(&U)" before its job, on the
// user-interface thread: refused while a job runs (kSearchRunning,
// kReplaceRunning); then ConfirmUndoRequest for the user's journal. None,
// with how the command ended in `ended`, when it ends there.
std::optional<UndoRequest> TakeUndoRequest(SearchState& state, DialogPort& dialog,
                                           UndoOutcome& ended);

// The steps after the confirmation: busy state, flags cleared, status.
void BeginUndoJob(SearchState& state, DialogPort& dialog);

// The menu command: TakeUndoRequest, BeginUndoJob, then the job on a worker
// thread; returns once the job has started.
void OnUndoReplace(SearchState& state, DialogPort& dialog);

}  // namespace talve
