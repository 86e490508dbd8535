// The Search and Replace buttons and the undo command without a window: each
// runs its request and then its job to the end on the calling thread, and
// says how it ended.
#pragma once

#include <string>

#include "dialog_port.h"
#include "headless_dialog.h"
#include "regex_binding.h"
#include "replace_job.h"
#include "search_job.h"
#include "search_state.h"
#include "undo_job.h"

namespace talve {

// What the dialog's folder navigation leaves behind after picking `folder`:
// it is the current folder, the path box's current-folder entry, and the
// drive box holds every drive and stands on the current one. False, after
// the message MessageId::kFolderChangeFailed, if it cannot be entered.
bool EnterStartFolder(HeadlessDialog& dialog, const std::string& folder);

// The Search button with its job run here.
SearchOutcome RunSearch(SearchState& state, DialogPort& dialog, RegexBinding& regex);

// The Replace button with its job run here; `regex` compiled the search's
// expression, for a replace by regular expression.
ReplaceOutcome RunReplace(SearchState& state, DialogPort& dialog,
                          const RegexBinding& regex = TheRegexBinding());

// The undo command with its job run here.
UndoOutcome RunUndo(SearchState& state, DialogPort& dialog);

}  // namespace talve
