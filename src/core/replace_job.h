// The Replace button and its worker: rewrites the listed lines of every file
// with hits, through a temporary file beside it, never leaving a file torn.
#pragma once

#include <string>
#include <string_view>

#include "core/dialog_port.h"
#include "core/search_state.h"

namespace talve {

// The Replace button: checks that the results still belong to the search box's
// text (and are not binary hits), asks for confirmation, records the
// replacement in its history, puts the dialog into the busy state and starts
// the job. Runs on the user-interface thread; returns once the job has started.
void OnReplace(SearchState& state, DialogPort& dialog);

// The thread body: rewrites every file with listed hits (skipping, with a
// message, files that changed since the search or cannot be written), then
// reports the two counts and gives the dialog back. The result is not used.
int RunReplaceJob(SearchState& state, DialogPort& dialog);

// The rewritten hit line: every occurrence of `searchText` in `piece` replaced
// by `replacement`, left to right, without overlaps; bytes outside the
// occurrences exactly as read. Case-insensitive unless `caseSensitive`.
std::string ReplaceInLine(std::string_view piece, std::string_view searchText,
                          std::string_view replacement, bool caseSensitive);
// The same into `output`; `matchCopy` and `loweredSearch` are scratch buffers
// that the job keeps from line to line, so a line allocates nothing once they
// have grown. The output may be longer than a piece; it is never cut.
void ReplaceInLine(std::string_view piece, std::string_view searchText,
                   std::string_view replacement, bool caseSensitive, std::string& output,
                   std::string& matchCopy, std::string& loweredSearch);

// The path with the extension of its file name (from the name's last ".",
// searched back to the name's second byte) replaced by ".bak"; a name without
// one gets ".bak" appended: "/doc/A.TXT" -> "/doc/A.bak", "x.tar.gz" ->
// "x.tar.bak", "/my.dir/README" -> "/my.dir/README.bak".
std::string MakeBackupName(std::string_view path);

}  // namespace talve
