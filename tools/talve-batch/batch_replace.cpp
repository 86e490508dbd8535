#include "batch_replace.h"

#include <utility>

#include "headless/headless_front.h"

namespace talve::batch {

ReplaceOutcome RunBatchReplace(const BatchOptions& options, BatchView& searched,
                               HeadlessDialog& dialog, SearchState& state, std::FILE* err) {
  // The boxes as the user left them after the search.
  for (const OptionBox& box : kOptionBoxes) {
    if (box.flag != kOptBackup) dialog.SetCheckState(box.id, CheckStateOf(options.Has(box.flag)));
  }
  dialog.SetText(kIdSearchString, options.searchString);
  dialog.SetText(kIdFileMask, options.mask);
  dialog.SetText(kIdExclusionText, options.excludeText);
  dialog.results = std::move(searched.results);
  dialog.statusText[kStatusProgress] = searched.statusText[kStatusProgress];
  dialog.statusText[kStatusCounts] = searched.statusText[kStatusCounts];

  dialog.SetText(kIdReplaceString, options.replacement);
  dialog.SetCheckState(kIdBackup, CheckStateOf(options.Has(kOptBackup)));
  ReplaceOutcome outcome = RunReplace(state, dialog);
  if (outcome != ReplaceOutcome::kRefused) PrintStatusLines(dialog.statusText, err);
  return outcome;
}

}  // namespace talve::batch
