#include "batch_undo.h"

#include <ctime>
#include <optional>
#include <string>

#include "batch_search.h"
#include "codepage.h"
#include "replace_journal.h"
#include "string_table.h"
#include "undo_job.h"

namespace talve::batch {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitNothing = 1;
constexpr int kExitLeft = 2;

std::string TimeText(const FileTime& time) {
  std::time_t seconds = static_cast<std::time_t>(time.seconds);
  std::tm parts{};
  char text[32] = "?";
  if (localtime_r(&seconds, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::string StateText(const JournalRun& run) {
  if (run.active) return "in use";
  if (run.undone) return "undone";
  return run.ended ? "can be undone" : "interrupted, can be undone";
}

std::string RunLine(const JournalRun& run) {
  if (!run.readable) return run.name + "  (unreadable)";
  int notKept = 0;
  for (const JournalEntry& entry : run.entries) {
    notKept += !entry.withdrawn && !(entry.kept && entry.oldDigestKnown);
  }
  return run.name + "  " + TimeText(run.time) + "  \"" + CodePageToUtf8(run.searchText) +
         "\" -> \"" + CodePageToUtf8(run.replacement) + "\"  " +
         std::to_string(run.UndoableCount()) + " files, " + std::to_string(notKept) +
         " not undoable  " + StateText(run);
}

// The exit status of an undo that ended so.
int ExitStatusOf(UndoOutcome outcome) {
  switch (outcome) {
    case UndoOutcome::kUndone:
      return kExitDone;
    case UndoOutcome::kNothingToUndo:
    case UndoOutcome::kRunTaken:
      return kExitNothing;
    case UndoOutcome::kStopped:
    case UndoOutcome::kFilesLeft:
    case UndoOutcome::kRefused:
      break;
  }
  return kExitLeft;
}

// The undo's messages as talve-batch prints them: with their details, which
// list the files left and why.
class UndoView : public BatchView {
 public:
  UndoView(std::FILE* out, std::FILE* err)
      : BatchView(out, err, /*messageAtEnd=*/false, /*keepResults=*/false), out_(out), err_(err) {}

  MessageAnswer ShowMessage(const std::string& text, const std::string&, MessageIcon,
                            MessageButtons buttons, bool, const std::string& details) override {
    std::fflush(out_);
    std::fprintf(err_, "%s\n", CodePageToUtf8(text).c_str());
    if (!details.empty()) std::fprintf(err_, "%s\n", CodePageToUtf8(details).c_str());
    return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  }

 private:
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace

int ListJournal(std::FILE* out, std::FILE* err) {
  ReplaceJournal journal(DefaultJournalFolder());
  if (!journal.Open(false)) {
    std::fprintf(err, "talve-batch: no replace journal in %s\n", journal.Folder().c_str());
    return kExitNothing;
  }
  for (const JournalRun& run : journal.Runs()) std::fprintf(out, "%s\n", RunLine(run).c_str());
  return kExitDone;
}

int RunBatchUndo(JobFlags& flags, std::FILE* err) {
  UndoView view(stdout, err);
  UndoOutcome ended;
  std::optional<UndoRequest> request = ConfirmUndoRequest(view, DefaultJournalFolder(), ended);
  if (!request) return ExitStatusOf(ended);
  // The job's flags cleared; the status bar says what runs, as the dialog's does.
  flags.stopRequested.store(0);
  flags.closeAfterJob.store(0);
  view.SetStatusText(kStatusProgress, CodePageText("元に戻し中..."));
  UndoOutcome outcome = RunUndoJob(flags, view, *request);
  PrintStatusLines(view.statusText, err);
  return ExitStatusOf(outcome);
}

}  // namespace talve::batch
