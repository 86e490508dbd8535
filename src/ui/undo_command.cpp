#include "undo_command.h"

#include "search_dialog.h"
#include "string_table.h"
#include "undo_request.h"
#include "widget_dialog_port.h"

namespace talve {

void OnUndoCommand(SearchDialog& dialog, SearchState& state) {
  // A job just started, or just ending, is still running while its state is
  // idle; only the dialog knows.
  if (dialog.WorkerRunning() && state.runState.load() == RunState::Idle) {
    dialog.Port().ShowMessage(LoadString(MessageId::kSearchRunning), "", MessageIcon::Warning,
                              MessageButtons::Ok, false);
    return;
  }
  OnUndoReplace(state, dialog.Port());
}

}  // namespace talve
