// The replace half of talve-batch: after the search, the dialog's Replace
// button pressed on the same in-memory dialog, the confirmation answered Yes.
#pragma once

#include <cstdio>

#include "batch_options.h"
#include "core/memory_dialog.h"
#include "core/search_state.h"

namespace talve::batch {

// Fills the replacement box and the backup box from `options` and runs
// OnReplace with its job on this thread; messages go to `err` through the
// dialog's answerMessage, then the two status lines. False when the replace was
// refused or left a file with hits as it was (a per-file message, 59155,
// 59157 or 59159).
bool RunBatchReplace(const BatchOptions& options, MemoryDialog& dialog, SearchState& state,
                     std::FILE* err);

}  // namespace talve::batch
