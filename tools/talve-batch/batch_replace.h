// The replace half of talve-batch: after the search, the replace request
// built from the options and the search's hits, the confirmation answered
// Yes, and the replace job run on this thread.
#pragma once

#include <cstdio>

#include "batch_options.h"
#include "batch_search.h"
#include "replace_job.h"
#include "search_state.h"

namespace talve::batch {

// Replaces options.replacement for the search text on the hits that
// `searched` kept of the search into `state`, as the dialog's Replace button
// does with its boxes checked as `options` says; messages go to `err`
// through `searched`, then the two status lines once the job ran.
ReplaceOutcome RunBatchReplace(const BatchOptions& options, BatchView& searched, SearchState& state,
                               std::FILE* err);

}  // namespace talve::batch
