// The Search button: turns the dialog's inputs into a search request, keeps
// the histories, moves to the start folder and starts the search job.
#pragma once

#include <optional>

#include "core/dialog_port.h"
#include "core/regex_binding.h"
#include "core/search_state.h"

namespace talve {

// The request's steps on the user-interface thread, up to the start of the
// job: the results cleared, the histories kept, the start folder entered and
// the request fields of `state` filled. Nothing when a job runs, or after the
// message of a check that failed.
std::optional<SearchRequest> TakeSearchRequest(SearchState& state, DialogPort& dialog);

// The Search button: TakeSearchRequest, then the job on a worker thread;
// returns as soon as the job has started.
void OnSearch(SearchState& state, DialogPort& dialog, RegexBinding& regex);

}  // namespace talve
