#include "undo_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "journal_recorder.h"
#include "replace_journal_run.h"
#include "safe_rewrite.h"
#include "sha256.h"
#include "string_table.h"
#include "write_all.h"

namespace talve {
namespace {

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FindRecord RecordOf(const struct stat& info) {
  FindRecord record;
  record.size = static_cast<std::uint64_t>(info.st_size);
  record.device = static_cast<std::uint64_t>(info.st_dev);
  record.inode = static_cast<std::uint64_t>(info.st_ino);
  record.writeTime = {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  record.changeTime = {info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
  return record;
}

// Marks the entry restored, as the new file, before the restoring rename: a
// crash after it leaves a run whose next undo knows the file is done.
class RestoreRecorder : public RenameObserver {
 public:
  RestoreRecorder(JournalRunLog& log, std::uint32_t index) : log_(log), index_(index) {}
  void BeforeRename(const PendingRename& pending) override {
    struct stat fresh;
    if (fstat(pending.newFd, &fresh) == 0) log_.MarkRestored(index_, IdentityOf(fresh));
  }
  void RenameAbandoned() override {}

 private:
  JournalRunLog& log_;
  std::uint32_t index_;
};

// Appends every byte of the kept old text `kept` to the rewrite's temporary
// file, `digest` being the SHA-256 of exactly the bytes written.
RewriteResult CopyKept(int kept, SafeRewrite& rewrite, Sha256Digest& digest) {
  Sha256 hash;
  bool written = true;
  auto copy = [&](const char* data, std::size_t size) {
    hash.Update(data, size);
    written = rewrite.Write(data, size);
    return written;
  };
  if (int error = ReadAll(kept, copy)) return {RewriteCause::kReadError, error};
  if (!written) return rewrite.Failure();
  digest = hash.Finish();
  return {};
}

// How putting back one file ended.
enum class Restore { kRestored, kLeft, kNothingToDo };

// The files that stand for the new file of `entry`: the one its rename put in
// place, and each that an undo of a later run put back in place of it.
std::vector<FileIdentity> StandIns(const JournalEntry& entry, const std::vector<JournalRun>& runs,
                                   std::uint32_t after) {
  std::vector<FileIdentity> files = {entry.newFile};
  for (const JournalRun& run : runs) {
    if (run.sequence <= after) continue;
    for (const JournalEntry& later : run.entries) {
      if (later.path == entry.path && later.kept && later.restored &&
          std::find(files.begin(), files.end(), later.oldFile) != files.end()) {
        files.push_back(later.restoredFile);
      }
    }
  }
  return files;
}

class RunUndo {
 public:
  RunUndo(JournalRunLog& log, const ReplaceJournal& journal) : log_(log), journal_(journal) {}
  Restore File(const JournalEntry& entry, const std::vector<FileIdentity>& standIns,
               LeftFile& left);

 private:
  Restore Rewrite(const JournalEntry& entry, const struct stat& now, LeftFile& left);

  JournalRunLog& log_;
  const ReplaceJournal& journal_;
  // Folders already rid of the temporary files that crashed rewrites left.
  std::set<std::pair<std::uint64_t, std::uint64_t>> cleanedFolders_;
};

Restore RunUndo::File(const JournalEntry& entry, const std::vector<FileIdentity>& standIns,
                      LeftFile& left) {
  left = {entry.path, LeftReason::kNotKept, entry.reason, {}};
  if (!entry.kept) return Restore::kLeft;
  if (entry.withdrawn) return Restore::kNothingToDo;
  struct stat now;
  if (!StatFollowing(entry.path, now)) {
    left.reason =
        errno == ENOENT || errno == ENOTDIR ? LeftReason::kMissing : LeftReason::kNotWritable;
    left.rewrite = {RewriteCause::kFileError, errno};
    return Restore::kLeft;
  }
  // An undo before this one put it back and was cut short before its end.
  if (entry.restored && IdentityOf(now) == entry.restoredFile) return Restore::kRestored;
  // The replace never got as far as the rename: the old text stands.
  if (StillTheOldFile(entry, now)) return Restore::kNothingToDo;
  if (std::find(standIns.begin(), standIns.end(), IdentityOf(now)) == standIns.end()) {
    left.reason = LeftReason::kReplaced;
    return Restore::kLeft;
  }
  return Rewrite(entry, now, left);
}

Restore RunUndo::Rewrite(const JournalEntry& entry, const struct stat& now, LeftFile& left) {
  left.reason = LeftReason::kEdited;
  if (static_cast<std::uint64_t>(now.st_size) != entry.newSize) return Restore::kLeft;
  SafeRewrite rewrite;
  rewrite.SetHeldLinkCounter([this](const struct stat& held) { return journal_.LinksHeld(held); });
  left.rewrite = rewrite.Open(entry.path, RecordOf(now), nullptr);
  if (cleanedFolders_.insert(rewrite.FolderId()).second) rewrite.RemoveLeftovers();
  // The content is compared once the file is held, so that what is checked
  // is what gets replaced.
  Sha256Digest digest{};
  if (left.rewrite.Ok()) {
    int current = rewrite.DuplicateSource();
    bool read = current >= 0 && Sha256OfFile(current, digest);
    if (current >= 0) close(current);
    if (!read) left.rewrite = {RewriteCause::kReadError, 0};
  }
  if (left.rewrite.Ok() && digest != entry.newDigest) return Restore::kLeft;
  if (left.rewrite.Ok()) {
    // The old text must still be as it was kept: a hard link is also the
    // backup the user may have written to since.
    int kept = entry.oldDigestKnown ? log_.OpenKept(entry) : -1;
    struct stat keptStatus;
    if (kept < 0 || fstat(kept, &keptStatus) != 0 ||
        static_cast<std::uint64_t>(keptStatus.st_size) != entry.oldSize ||
        keptStatus.st_mtim.tv_sec != entry.oldWriteTime.seconds ||
        keptStatus.st_mtim.tv_nsec != entry.oldWriteTime.nanoseconds) {
      if (kept >= 0) close(kept);
      left.reason = LeftReason::kKeptTextMissing;
      return Restore::kLeft;
    }
    left.rewrite = rewrite.CreateTemporary();
    Sha256Digest written{};
    if (left.rewrite.Ok()) left.rewrite = CopyKept(kept, rewrite, written);
    close(kept);
    // Edited in place, a kept text may keep its size and write time; only its
    // content tells. Checked on the very bytes that would go into place.
    if (left.rewrite.Ok() && written != entry.oldDigest) {
      rewrite.Abandon();
      left.reason = LeftReason::kKeptTextMissing;
      return Restore::kLeft;
    }
  }
  if (left.rewrite.Ok()) {
    RestoreRecorder recorder(log_, entry.index);
    rewrite.SetRenameObserver(&recorder);
    left.rewrite = rewrite.Commit(false);
  }
  if (left.rewrite.Ok()) return Restore::kRestored;
  if (left.rewrite.Status() != RewriteStatus::kChanged) left.reason = LeftReason::kNotWritable;
  return Restore::kLeft;
}

UndoOutcome OutcomeOf(const UndoCounts& counts) {
  if (counts.stopped) return UndoOutcome::kStopped;
  return counts.left.empty() ? UndoOutcome::kUndone : UndoOutcome::kFilesLeft;
}

void GiveBackDialog(JobView& view) {
  view.EnableInputs(true);
  view.EnableBackup(true);
  // The results describe the files as they were before the undo.
  view.EnableReplace(false);
}

}  // namespace

std::optional<JournalRun> LastUndoableRun(const ReplaceJournal& journal) {
  std::vector<JournalRun> runs = journal.Runs();
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->readable && !run->undone && !run->active && run->UndoableCount() > 0) return *run;
  }
  return std::nullopt;
}

bool UndoRun(ReplaceJournal& journal, const std::string& name,
             const std::atomic<std::int32_t>& stop, UndoCounts& counts) {
  std::unique_ptr<JournalRunLog> log = JournalRunLog::Resume(journal, name);
  if (!log) return false;
  RunUndo undo(*log, journal);
  const std::vector<JournalRun> runs = journal.Runs();
  // A copy: the log's own record grows as entries are marked.
  const std::vector<JournalEntry> entries = log->Run().entries;
  for (const JournalEntry& entry : entries) {
    LeftFile left;
    Restore result = undo.File(entry, StandIns(entry, runs, log->Run().sequence), left);
    if (result == Restore::kLeft) counts.left.push_back(left);
    if (result != Restore::kRestored) continue;
    ++counts.restored;
    if (stop.load() != 0) {
      counts.stopped = true;
      break;
    }
  }
  if (!counts.stopped) log->MarkUndone();
  return true;
}

std::string UndoEndMessage(const UndoCounts& counts, std::uint64_t maxBytes, std::string& details) {
  std::string text;
  if (counts.stopped) text = LoadString(MessageId::kUndoStopped) + "\n";
  text += WithNumber(MessageId::kUndoFinished, static_cast<std::uint64_t>(counts.restored));
  if (counts.left.empty()) return text;
  return text + "\n\n" +
         FileListMessage(LoadString(MessageId::kUndoLeftFiles), counts.left, maxBytes, details);
}

std::optional<UndoRequest> ConfirmUndoRequest(JobView& view, const std::string& journalFolder,
                                              UndoOutcome& ended) {
  ended = UndoOutcome::kRefused;
  ReplaceJournal journal(journalFolder);
  std::optional<JournalRun> run;
  if (journal.Open(false)) run = LastUndoableRun(journal);
  if (!run) {
    view.ShowMessage(LoadString(MessageId::kNothingToUndo), "", MessageIcon::Information,
                     MessageButtons::Ok, false);
    ended = UndoOutcome::kNothingToUndo;
    return std::nullopt;
  }
  if (view.ShowMessage(UndoConfirmText(*run), "", MessageIcon::Warning, MessageButtons::YesNo, true,
                       UndoConfirmDetails(*run)) != MessageAnswer::Yes) {
    return std::nullopt;
  }
  return UndoRequest{run->name, journalFolder, ReadJournalBounds()};
}

UndoOutcome RunUndoJob(JobFlags& flags, JobView& view, const UndoRequest& request) {
  IgnoreFileSizeSignal();
  // Counted as a replace: the dialog's rules for a running replace (closing
  // waits for its end, no second job) hold for it too.
  flags.runState.store(RunState::Replacing);
  view.SetTitle(CodePageText("TALVE PRO-Win32[元に戻し中]"));
  view.SetStatusText(kStatusCounts, CodePageText("元に戻し中"));
  ReplaceJournal journal(request.journalFolder);
  UndoCounts counts;
  UndoOutcome outcome = UndoOutcome::kRunTaken;
  if (!journal.Open(false) || !UndoRun(journal, request.runName, flags.stopRequested, counts)) {
    // Taken meanwhile by another process, or gone.
    view.ShowMessage(LoadString(MessageId::kNothingToUndo), "", MessageIcon::Information,
                     MessageButtons::Ok, false);
  } else {
    outcome = OutcomeOf(counts);
    std::string details;
    std::string text = UndoEndMessage(counts, request.bounds.maxBytes, details);
    view.ShowMessage(
        text, "", outcome == UndoOutcome::kUndone ? MessageIcon::Information : MessageIcon::Warning,
        MessageButtons::Ok, true, details);
  }
  view.SetStatusText(kStatusProgress,
                     CountsText(counts.stopped ? "元に戻し中断...[元に戻した数(%d):残した数(%d)]"
                                               : "元に戻し終了...[元に戻した数(%d):残した数(%d)]",
                                counts.restored, counts.left.size()));
  view.SetStatusText(kStatusCounts, CountsText("元に戻した数(%d):残した数(%d)", counts.restored,
                                               counts.left.size()));
  GiveBackDialog(view);
  view.FocusSearchString();
  view.SetTitle(kAppTitle);
  std::int32_t close = flags.closeAfterJob.load();
  flags.runState.store(RunState::Idle);
  if (close == 1) view.RequestClose();
  return outcome;
}

}  // namespace talve
