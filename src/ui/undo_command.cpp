#include "ui/undo_command.h"

#include "core/string_table.h"
#include "core/undo_request.h"
#include "ui/search_dialog.h"
#include "ui/widget_dialog_port.h"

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
