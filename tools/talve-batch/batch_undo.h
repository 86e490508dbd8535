// The journal half of talve-batch: --journal lists the replace runs the
// journal holds, --undo runs the undo of the last run, its question answered
// with Yes.
#pragma once

#include <cstdio>

#include "search_state.h"

namespace talve::batch {

// One line per run, oldest first, to `out`: its name, time, texts, files and
// state. Returns the exit status.
int ListJournal(std::FILE* out, std::FILE* err);

// The undo job run on this thread with `flags`. Messages (with their
// details) and the status lines go to `err`. Exit status: 0 when every file
// was put back, 1 when there was nothing to undo, 2 when files were left as
// they are, the undo stopped or was refused.
int RunBatchUndo(JobFlags& flags, std::FILE* err);

}  // namespace talve::batch
