#include "batch_undo.h"

#include <ctime>
#include <string>

#include "batch_search.h"
#include "core/undo_job.h"
#include "headless/headless_front.h"
#include "platform/codepage.h"
#include "platform/replace_journal.h"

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

int RunBatchUndo(HeadlessDialog& dialog, SearchState& state, std::FILE* err) {
  dialog.answerMessage = [err](const ShownMessage& message) {
    std::fflush(stdout);
    std::fprintf(err, "%s\n", CodePageToUtf8(message.text).c_str());
    if (!message.details.empty()) {
      std::fprintf(err, "%s\n", CodePageToUtf8(message.details).c_str());
    }
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  };
  UndoOutcome outcome = RunUndo(state, dialog);
  // The job ran and wrote its counts.
  if (outcome != UndoOutcome::kNothingToUndo && outcome != UndoOutcome::kRefused) {
    PrintStatusLines(dialog.statusText, err);
  }
  return ExitStatusOf(outcome);
}

}  // namespace talve::batch
