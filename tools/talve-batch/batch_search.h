// The search half of talve-batch: fills an in-memory dialog as the user
// would and runs the dialog's own search request and job on it.
#pragma once

#include <cstdio>

#include "batch_options.h"
#include "core/memory_dialog.h"
#include "core/regex_binding.h"
#include "core/search_state.h"

namespace talve::batch {

struct BatchSearchOutcome {
  bool jobRan = false;  // the request got as far as starting the job
  // A message ended the request, the expression did not compile, or the
  // library could not decide some lines.
  bool failed = true;
  int hitCount = 0;
};

// Every message box of `dialog` is written to `err` as its text (UTF-8) and
// answered with OK or Yes.
void ConnectMessagesTo(MemoryDialog& dialog, std::FILE* err);

// Checks the boxes from `options` (interlocks already applied), moves into
// options.folder as picking it in the path box would, and runs OnSearch with
// the job on this thread. Results lines go to `out` as they arrive; with
// keepResultsList false they are not kept in the dialog's list, so memory
// stays flat however many hits there are (a later replace needs them kept).
BatchSearchOutcome RunBatchSearch(const BatchOptions& options, MemoryDialog& dialog,
                                  SearchState& state, RegexBinding& regex, std::FILE* out,
                                  std::FILE* err, bool keepResultsList);

// "status0: " and "status1: " lines with the two status-bar parts (UTF-8).
void PrintStatusLines(MemoryDialog& dialog, std::FILE* err);

}  // namespace talve::batch
