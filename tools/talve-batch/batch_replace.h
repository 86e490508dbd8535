// The replace half of talve-batch: after the search, the dialog's Replace
// button pressed on a headless dialog that holds the search's boxes and
// results list, the confirmation answered Yes.
#pragma once

#include <cstdio>

#include "batch_options.h"
#include "batch_search.h"
#include "core/replace_job.h"
#include "core/search_state.h"
#include "headless/headless_dialog.h"

namespace talve::batch {

// Fills the boxes of `dialog` from `options`, its results list and status
// texts from what `searched` kept, and runs the Replace button with its job
// on this thread on the search's `state`; messages go to `err` through the
// dialog's answerMessage, then the two status lines once the job ran.
ReplaceOutcome RunBatchReplace(const BatchOptions& options, BatchView& searched,
                               HeadlessDialog& dialog, SearchState& state, std::FILE* err);

}  // namespace talve::batch
