#include "batch_replace.h"

#include "batch_search.h"
#include "headless/headless_front.h"

namespace talve::batch {

ReplaceOutcome RunBatchReplace(const BatchOptions& options, HeadlessDialog& dialog,
                               SearchState& state, std::FILE* err) {
  dialog.SetText(kIdReplaceString, options.replacement);
  dialog.SetCheckState(kIdBackup, CheckStateOf(options.Has(kOptBackup)));
  ReplaceOutcome outcome = RunReplace(state, dialog);
  if (outcome != ReplaceOutcome::kRefused) PrintStatusLines(dialog, err);
  return outcome;
}

}  // namespace talve::batch
