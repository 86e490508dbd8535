// The folder walk: searches the current folder (and, with the subfolder
// option, every folder below it) for the running search job.
#pragma once

#include "core/regex_binding.h"
#include "core/search_state.h"
#include "core/walk_sink.h"

namespace talve {

// Reads the request fields and options of `state`, appends to its found-file
// table and hit count, polls stopRequested, and delivers lines and progress to
// `sink`. `regex` is used only when options.regex is 1. Returns in the folder
// it started in.
void WalkFolder(SearchState& state, WalkSink& sink, RegexBinding& regex);

}  // namespace talve
