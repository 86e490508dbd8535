// The body of the search worker: the regular-expression compile, the walk
// with its clock, the return to the saved folder and the outcome.
#pragma once

#include "core/dialog_port.h"
#include "core/job_view.h"
#include "core/regex_binding.h"
#include "core/search_state.h"

namespace talve {

// How a search ended, as its messages and status texts tell it.
enum class SearchOutcome {
  kFinished,        // the walk ran to its end
  kStopped,         // the user stopped it
  kTableFull,       // 512 files with hits: the walk stopped there
  kBadPattern,      // the regular expression did not compile; nothing searched
  kUndecidedLines,  // the library could not decide some lines, whatever else happened
  kRequestFailed,   // a message ended the request (or a job ran): no job started
};

// The starting steps, on the user-interface thread, after the request: the
// status text, the busy state, the focus and the flags cleared.
void BeginSearchJob(SearchState& state, DialogPort& dialog);

// Changes to the drive and then the folder where `request` began; failures
// are ignored.
void ReturnToSavedFolder(const SearchRequest& request);

// The job, on the worker thread: snapshots request.options into the state,
// searches and reports to `view`. The box "message at the end" is the only
// one it reads, when it ends.
SearchOutcome RunSearchJob(SearchState& state, JobView& view, RegexBinding& regex,
                           const SearchRequest& request);

}  // namespace talve
