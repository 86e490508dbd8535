// The body of the search worker: option snapshot, regular-expression compile,
// the walk with its clock, the return to the saved folder and the outcome.
#pragma once

#include "core/dialog_port.h"
#include "core/regex_binding.h"
#include "core/search_state.h"

namespace talve {

// The last steps of the request, on the user-interface thread: busy state,
// flags cleared, worker started through dialog.StartWorker.
void StartSearchJob(SearchState& state, DialogPort& dialog, RegexBinding& regex);

// Changes to savedDrive, then to savedFolder; failures are ignored.
void ReturnToSavedFolder(const SearchState& state);

// The thread body; returns hitCount.
int RunSearchJob(SearchState& state, DialogPort& dialog, RegexBinding& regex);

}  // namespace talve
