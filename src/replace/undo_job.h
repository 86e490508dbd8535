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

#include "job_view.h"
#include "replace_journal.h"
#include "search_state.h"
#include "undo_messages.h"

namespace talve {

// What an undo of a run did.
struct UndoCounts {
  int restored = 0;            // files that have their old text again
  std::vector<LeftFile> left;  // files left as they are, in the run's order
  bool stopped = false;        // the stop flag ended the undo early
};

// How the undo command ended.
enum class UndoOutcome {
  kUndone,         // every file of the run has its old text again
  kStopped,        // the user stopped it or closed the window; the next undo finishes the run
  kFilesLeft,      // it ran to its end, but left some files as they were
  kNothingToUndo,  // no run to undo: no job started
  kRunTaken,       // the job found its run taken meanwhile by another process, or gone
  kRefused,        // a job ran, or the question was not answered Yes: no job started
};

// The run an undo takes now: the newest one that is not undone, has a file
// to put back and is not held by a running replace or undo. None when there
// is no such run.
std::optional<JournalRun> LastUndoableRun(const ReplaceJournal& journal);

// Puts back the files of run `name` in the opened `journal`, looking at
// `stop` after each file put back. False when the run cannot be taken
// (another process holds it, or it is gone).
bool UndoRun(ReplaceJournal& journal, const std::string& name,
             const std::atomic<std::int32_t>& stop, UndoCounts& counts);

// The end message of an undo, with the files left and why in `details`,
// which names at most what a journal of `maxBytes` can hold.
std::string UndoEndMessage(const UndoCounts& counts, std::uint64_t maxBytes, std::string& details);

// An undo as a value: everything its job reads, taken before it starts.
struct UndoRequest {
  std::string runName;        // the run to undo
  std::string journalFolder;  // the journal that holds it
  JournalBounds bounds;       // what the journal keeps, for the end message
};

// The undo's question, asked of `view`, for the journal in `journalFolder`:
// finds the last run to undo (kNothingToUndo, after its message, when there
// is none) and asks with the number of its files and the run's time, folder
// and texts (kUndoConfirm, kUndoRunDetails; Yes and No, No the default). The
// request once answered Yes; none, with how the command ended in `ended`.
std::optional<UndoRequest> ConfirmUndoRequest(JobView& view, const std::string& journalFolder,
                                              UndoOutcome& ended);

// The thread body: undoes the request's run, polling the stop and close
// flags, reports the counts to `view` and gives the dialog back.
UndoOutcome RunUndoJob(JobFlags& flags, JobView& view, const UndoRequest& request);

}  // namespace talve
