// The replace half of talve-batch: after the search, the dialog's Replace
// button pressed on the same headless dialog, the confirmation answered Yes.
#pragma once

#include <cstdio>

#include "batch_options.h"
#include "core/replace_job.h"
#include "core/search_state.h"
#include "headless/headless_dialog.h"

namespace talve::batch {

// Fills the replacement box and the backup box from `options` and runs the
// Replace button with its job on this thread; messages go to `err` through
// the dialog's answerMessage, then the two status lines once the job ran.
ReplaceOutcome RunBatchReplace(const BatchOptions& options, HeadlessDialog& dialog,
                               SearchState& state, std::FILE* err);

}  // namespace talve::batch
