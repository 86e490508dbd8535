// The Search button: turns the dialog's inputs into a search request, keeps
// the histories, finds the start folder and starts the search job.
#pragma once

#include <memory>
#include <optional>

#include "dialog_port.h"
#include "file_search.h"
#include "regex_binding.h"
#include "search_state.h"

namespace talve {

// A search as the dialog asks for it: the request and where it starts.
struct DialogSearch {
  SearchRequest request;
  std::shared_ptr<const ListedFolder> start;
};

// The request's steps on the user-interface thread, up to the start of the
// job: the results cleared, the histories kept, the start folder found and
// the folder where the request began kept in `state`. The request takes the
// code page, the thread count and the encoding rule from today's settings.
// Nothing when a job runs, or after the message of a check that failed.
std::optional<DialogSearch> TakeSearchRequest(SearchState& state, DialogPort& dialog);

// The Search button: TakeSearchRequest, then the job on a worker thread;
// returns as soon as the job has started.
void OnSearch(SearchState& state, DialogPort& dialog, RegexBinding& regex);

// The starting steps, on the user-interface thread, after the request: the
// status text, the busy state, the focus and the flags cleared.
void BeginSearchJob(SearchState& state, DialogPort& dialog);

}  // namespace talve
