#include "batch_replace.h"

#include <string>

#include "batch_search.h"
#include "core/replace_job.h"
#include "core/string_table.h"

namespace talve::batch {

bool RunBatchReplace(const BatchOptions& options, MemoryDialog& dialog, SearchState& state,
                     std::FILE* err) {
  dialog.SetText(kIdReplaceString, options.replacement);
  dialog.SetCheckState(kIdBackup, options.backup ? kCheckChecked : kCheckUnchecked);
  dialog.threadedWorkers = false;
  std::size_t shownBefore = dialog.messages.size();
  std::size_t busyBefore = dialog.enableInputsCalls.size();
  OnReplace(state, dialog);
  bool ran = dialog.enableInputsCalls.size() > busyBefore;
  if (ran) PrintStatusLines(dialog, err);
  bool complete = ran;
  for (std::size_t n = shownBefore; n < dialog.messages.size(); ++n) {
    const ShownMessage& shown = dialog.messages[n];
    // Per-file messages carry the program's caption; the others are refusals.
    if (shown.caption == kAppTitle || shown.text == LoadString(59155) ||
        shown.text == LoadString(59157) || shown.text == LoadString(59159)) {
      complete = false;
    }
  }
  return complete;
}

}  // namespace talve::batch
