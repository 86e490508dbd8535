// The menu command that undoes the last replace: refused while a job runs,
// then confirmed and started on a worker thread.
#include "undo_request.h"

#include <optional>
#include <utility>

#include "codepage.h"
#include "control_ids.h"
#include "replace_journal.h"
#include "string_table.h"

namespace talve {

std::optional<UndoRequest> TakeUndoRequest(SearchState& state, DialogPort& dialog,
                                           UndoOutcome& ended) {
  // Preset for the busy return below; past that check ConfirmUndoRequest gets `ended` to report
  // the outcome.
  ended = UndoOutcome::kRefused;
  RunState running = state.runState.load();
  if (running != RunState::Idle) {
    // Whatever is neither Idle nor Searching is reported as a running replace.
    MessageId busy =
        running == RunState::Searching ? MessageId::kSearchRunning : MessageId::kReplaceRunning;
    dialog.ShowMessage(LoadString(busy), "", MessageIcon::Warning, MessageButtons::Ok, false);
    return std::nullopt;
  }
  return ConfirmUndoRequest(dialog, DefaultJournalFolder(), ended);
}

void BeginUndoJob(SearchState& state, DialogPort& dialog) {
  dialog.EnableInputs(false);
  // OnStop sets this even when idle, so a stale 1 has to go before the worker starts.
  state.stopRequested.store(0);
  state.closeAfterJob.store(0);
  dialog.SetStatusText(kStatusProgress, CodePageText("元に戻し中..."));
  dialog.EnableControl(kIdSearch, false);
  dialog.EnableControl(kIdReplace, false);
  dialog.EnableControl(kIdBackup, false);
}

void OnUndoReplace(SearchState& state, DialogPort& dialog) {
  UndoOutcome ended;
  std::optional<UndoRequest> request = TakeUndoRequest(state, dialog, ended);
  // No input is disabled yet, so nothing has to be restored here.
  if (!request) return;
  BeginUndoJob(state, dialog);
  // The closure owns the moved request, but holds `state` and `dialog` by reference: both must
  // outlive the worker.
  dialog.StartWorker(
      [&state, &dialog, request = std::move(*request)] { RunUndoJob(state, dialog, request); });
}

}  // namespace talve
