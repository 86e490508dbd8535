// The Search button: turns the dialog's inputs into the request fields of the
// search state, keeps the histories, moves to the start folder and starts the
// search job.
#pragma once

#include "core/dialog_port.h"
#include "core/regex_binding.h"
#include "core/search_state.h"

namespace talve {

// Runs on the user-interface thread; returns as soon as the job has started
// (or at once, with a message, when a check fails).
void OnSearch(SearchState& state, DialogPort& dialog, RegexBinding& regex);

}  // namespace talve
