// talve-batch: the dialog's search from the command line, for benchmarks,
// comparisons and tests.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "batch_options.h"
#include "batch_replace.h"
#include "batch_search.h"
#include "batch_undo.h"
#include "codepage.h"
#include "descriptor_limit.h"
#include "journal_recorder.h"
#include "regex_binding.h"
#include "search_state.h"

namespace {

constexpr int kExitHits = 0;
constexpr int kExitNoHits = 1;
constexpr int kExitFailed = 2;

}  // namespace

int main(int argc, char** argv) {
  talve::RaiseDescriptorLimit();
  talve::SetLocaleAndCodePage();
  // Results can run to millions of lines; write them in large blocks.
  static char outBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

  // With --replace the replace follows the search on the same state,
  // working through the results list and found files the search kept.
  talve::batch::BatchOptions options;
  std::string error;
  if (!talve::batch::ParseBatchOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "talve-batch: %s\n%s", error.c_str(), talve::batch::UsageHint().c_str());
    return kExitFailed;
  }
  if (options.help) {
    std::fputs(talve::batch::UsageText().c_str(), stdout);
    return kExitHits;
  }
  if (options.version) {
    std::fputs(talve::batch::VersionText().c_str(), stdout);
    return kExitHits;
  }
  talve::batch::ApplyOptionInterlocks(options);
  // The journal is read only by what uses it; before the search records its
  // files, since closing a run may change their status.
  if (options.replace || options.undo || options.journal) talve::CloseInterruptedJournalRuns();
  if (options.journal) return talve::batch::ListJournal(stdout, stderr);
  // The search's results, which a replace works through; of this run only.
  auto state = std::make_unique<talve::SearchState>();
  if (options.undo) return talve::batch::RunBatchUndo(*state, stderr);
  talve::batch::BatchView view(stdout, stderr, options.Has(talve::kOptMessageAtEnd),
                               /*keepResults=*/options.replace);
  if (talve::batch::UseColor(options.color, isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"))) {
    view.ColorResults(*state, options.Has(talve::kOptSubfolders));
  }
  const talve::SearchOutcome searched =
      talve::batch::RunBatchSearch(options, *state, talve::TheRegexBinding(), view, stderr);
  if (searched != talve::SearchOutcome::kRequestFailed) {
    talve::batch::PrintStatusLines(view.statusText, stderr);
  }
  if (!talve::batch::SearchSucceeded(searched)) return kExitFailed;
  const int hits = state->hitCount.load();
  // The replace works on the results list and found files the search left.
  if (options.replace && hits > 0 &&
      talve::batch::RunBatchReplace(options, view, *state, stderr) !=
          talve::ReplaceOutcome::kFinished) {
    std::fflush(stdout);
    return kExitFailed;
  }
  // Results that did not reach their reader must not pass for a search done.
  view.FlushResults();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("talve-batch: cannot write the results to standard output\n", stderr);
    return kExitFailed;
  }
  return hits > 0 ? kExitHits : kExitNoHits;
}
