// The Replace button, on the user-interface thread: the dialog's boxes and
// results list made into a replace request, confirmed, and its job started.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "dialog_port.h"
#include "replace_job.h"
#include "replace_preview.h"
#include "search_state.h"

namespace talve {

// The Replace button's first steps, on the user-interface thread: the boxes
// and the results list read, ConfirmReplaceRequest, the replacement recorded
// in its history. Nothing when the command ends there. `regex` compiled the
// search's expression, for a replace that uses its groups.
std::optional<ReplaceRequest> TakeReplaceRequest(SearchState& state, DialogPort& dialog,
                                                 const RegexBinding& regex = TheRegexBinding());

// The steps after the confirmation: focus, busy state, flags cleared, status.
void BeginReplaceJob(SearchState& state, DialogPort& dialog);

// The Replace button: TakeReplaceRequest, BeginReplaceJob, then the job on a
// worker thread; returns once the job has started.
void OnReplace(SearchState& state, DialogPort& dialog,
               const RegexBinding& regex = TheRegexBinding());

// The replace confirmation's details for the results list and the boxes as the job will take them.
std::string ReplacePreview(const SearchState& state, DialogPort& dialog,
                           std::size_t maxLines = kPreviewLines);

}  // namespace talve
