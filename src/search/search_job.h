// The body of the search worker: the regular-expression compile, the walk
// with its clock and the outcome.
#pragma once

#include <memory>

#include "file_search.h"
#include "job_view.h"
#include "regex_binding.h"
#include "search_state.h"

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

// The job, on the worker thread: keeps `request` in the state as the last
// search's, searches `start` into the state's results and reports to `view`.
// The box "message at the end" is the only one it reads, when it ends; the
// process's current folder it neither reads nor changes.
SearchOutcome RunSearchJob(SearchState& state, JobView& view, RegexBinding& regex,
                           const SearchRequest& request,
                           const std::shared_ptr<const ListedFolder>& start);

}  // namespace talve
