// Undoing the last replace run from its journal, also after a restart: each
// file whose content is still what the replace wrote gets its old text back
// through the same safe rewrite (permissions, owner and extended attributes
// kept); a file edited since, deleted or replaced by another file is left as
// it is, and the end message says which.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dialog_port.h"
#include "core/search_state.h"
#include "core/undo_messages.h"
#include "platform/replace_journal.h"

namespace talve {

struct UndoOutcome {
  int restored = 0;            // files that have their old text again
  std::vector<LeftFile> left;  // files left as they are, in the run's order
  bool stopped = false;        // the stop flag ended the undo early
};

// The run an undo takes now: the newest one that is not undone, has a file
// to put back and is not held by a running replace or undo. None when there
// is no such run.
std::optional<JournalRun> LastUndoableRun(const ReplaceJournal& journal);

// Puts back the files of run `name` in the opened `journal`, looking at
// `stop` after each file put back. False when the run cannot be taken
// (another process holds it, or it is gone).
bool UndoRun(ReplaceJournal& journal, const std::string& name,
             const std::atomic<std::int32_t>& stop, UndoOutcome& outcome);

// The end message of an undo, with the files left and why in `details`.
std::string UndoEndMessage(const UndoOutcome& outcome, std::string& details);

// The menu command "置換を元に戻す(&U)", on the user-interface thread: refused
// while a job runs (59143, 59144); finds the last run to undo (59169 when
// there is none), asks with the number of its files (59170, Yes and No, No
// the default), puts the dialog into the busy state and starts the job.
void OnUndoReplace(SearchState& state, DialogPort& dialog);

// The thread body: undoes run `runName`, reports the counts and gives the
// dialog back. The result is not used.
int RunUndoJob(SearchState& state, DialogPort& dialog, const std::string& runName);

}  // namespace talve
