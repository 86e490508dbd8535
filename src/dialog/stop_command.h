// The Stop button and the window's closing while a job runs.
#pragma once

#include <string>

#include "search_state.h"

namespace talve {

// The flag half of the Stop command: sets stopRequested in every state and
// returns the part-0 text to show ("" when idle), in the code page.
std::string OnStop(SearchState& state);

}  // namespace talve
