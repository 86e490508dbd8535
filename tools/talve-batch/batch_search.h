// The search half of talve-batch: fills the headless dialog as the user
// would and runs the dialog's own search request and job on it.
#pragma once

#include <cstdio>

#include "batch_options.h"
#include "core/regex_binding.h"
#include "core/search_job.h"
#include "core/search_state.h"
#include "headless/headless_dialog.h"

namespace talve::batch {

// Every message box of `dialog` is written to `err` as its text (UTF-8) and
// answered with OK or Yes.
void ConnectMessagesTo(HeadlessDialog& dialog, std::FILE* err);

// Checks the boxes from `options` (interlocks already applied), moves into
// options.folder as picking it in the path box would, and runs the Search
// button with the job on this thread. Results lines go to `out` as they
// arrive; with keepResultsList false they are not kept in the dialog's list,
// so memory stays flat however many hits there are (a later replace needs
// them kept). kRequestFailed also when the folder or the library is missing.
SearchOutcome RunBatchSearch(const BatchOptions& options, HeadlessDialog& dialog,
                             SearchState& state, RegexBinding& regex, std::FILE* out,
                             std::FILE* err, bool keepResultsList);

// Whether a search that ended so answered the question: lines the library
// could not decide leave it open.
bool SearchSucceeded(SearchOutcome outcome);

// "status0: " and "status1: " lines with the two status-bar parts (UTF-8).
void PrintStatusLines(HeadlessDialog& dialog, std::FILE* err);

}  // namespace talve::batch
