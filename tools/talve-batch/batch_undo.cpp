#include "batch_undo.h"

#include <ctime>
#include <string>
#include <vector>

#include "batch_search.h"
#include "core/string_table.h"
#include "core/undo_job.h"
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
  for (const JournalEntry& entry : run.entries) notKept += !entry.kept;
  return run.name + "  " + TimeText(run.time) + "  \"" + CodePageToUtf8(run.searchText) +
         "\" -> \"" + CodePageToUtf8(run.replacement) + "\"  " +
         std::to_string(run.UndoableCount()) + " files, " + std::to_string(notKept) +
         " not undoable  " + StateText(run);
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
  std::vector<ShownMessage> shown;
  dialog.answerMessage = [err, &shown](const ShownMessage& message) {
    shown.push_back(message);
    std::fflush(stdout);
    std::fprintf(err, "%s\n", CodePageToUtf8(message.text).c_str());
    if (!message.details.empty()) {
      std::fprintf(err, "%s\n", CodePageToUtf8(message.details).c_str());
    }
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  };
  OnUndoReplace(state, dialog);
  // The job ran when it wrote its counts.
  if (!dialog.statusText[kStatusCounts].empty()) PrintStatusLines(dialog, err);
  if (shown.empty()) return kExitLeft;
  const ShownMessage& last = shown.back();
  if (last.text == LoadString(MessageId::kNothingToUndo)) return kExitNothing;
  // The end message warns when a file was left, the undo stopped or was refused.
  return last.icon == MessageIcon::Information ? kExitDone : kExitLeft;
}

}  // namespace talve::batch
