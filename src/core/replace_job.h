// The Replace button and its worker: rewrites the listed lines of every file
// with hits, through a temporary file beside it, never leaving a file torn.
#pragma once

#include <string>
#include <string_view>

#include "core/dialog_port.h"
#include "core/search_state.h"

namespace talve {

// Runs on the user-interface thread; returns as soon as the job has started.
void OnReplace(SearchState& state, DialogPort& dialog);

// The thread body; the result is not used.
int RunReplaceJob(SearchState& state, DialogPort& dialog);

// The rewritten hit line: every occurrence of `searchText` in `piece` replaced
// by `replacement`, left to right, without overlaps; bytes outside the
// occurrences exactly as read. Case-insensitive unless `caseSensitive`.
std::string ReplaceInLine(std::string_view piece, std::string_view searchText,
                          std::string_view replacement, bool caseSensitive);

// The path with the extension of its last "." (searched back to the second
// byte) replaced by ".bak".
std::string MakeBackupName(std::string_view path);

}  // namespace talve
