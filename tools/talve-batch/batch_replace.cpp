#include "batch_replace.h"

#include <optional>
#include <utility>

#include "string_table.h"

namespace talve::batch {

ReplaceOutcome RunBatchReplace(const BatchOptions& options, BatchView& searched, SearchState& state,
                               std::FILE* err) {
  std::optional<ReplaceRequest> request =
      ConfirmReplaceRequest(state, searched, options.searchString, options.replacement,
                            options.Has(kOptCaseSensitive), std::move(searched.hits));
  if (!request) return ReplaceOutcome::kRefused;
  request->backup = options.Has(kOptBackup);
  // The job's flags cleared; the status bar says what runs, as the dialog's does.
  state.stopRequested.store(0);
  state.closeAfterJob.store(0);
  searched.SetStatusText(kStatusProgress, CodePageText("置換中..."));
  ReplaceOutcome outcome = RunReplaceJob(state, searched, *request);
  PrintStatusLines(searched.statusText, err);
  return outcome;
}

}  // namespace talve::batch
