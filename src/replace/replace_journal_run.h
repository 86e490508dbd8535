// One run of the replace journal opened for writing: a new run that a
// replace fills file by file, or an existing one that an undo marks. Holds
// the run (a lock on its log) while it lives, so that no other process prunes
// it, undoes it or writes to it meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "replace_journal.h"
#include "replace_journal_records.h"
#include "safe_rewrite.h"

namespace talve {

class JournalRunLog {
 public:
  ~JournalRunLog();
  JournalRunLog(const JournalRunLog&) = delete;
  JournalRunLog& operator=(const JournalRunLog&) = delete;

  // Starts a new run in the opened `journal`: first closes the runs a crash
  // interrupted, then prunes the oldest runs so that at most bounds.maxRuns
  // remain with this one. Null when the run cannot be written.
  static std::unique_ptr<JournalRunLog> Start(ReplaceJournal& journal, const JournalBounds& bounds,
                                              const FileTime& time, std::string_view searchText,
                                              std::string_view replacement,
                                              std::string_view searchFolder = {});
  // Takes the existing run `name`; null when another process holds it or its
  // start cannot be read. A record that a crash cut short is cut off.
  static std::unique_ptr<JournalRunLog> Resume(ReplaceJournal& journal, const std::string& name);

  const JournalRun& Run() const { return run_; }

  // Keeps the old text of the file at `path` whose rename `pending` is about
  // to happen, and records it with its SHA-256 and the new text's SHA-256 and
  // inode: complete on disk before this returns. Where the old text cannot be
  // kept (no room, over the size limit), the file is recorded as not
  // undoable. Gives the entry as recorded (when even that record could not be
  // written, the entry is not in the log, and says why).
  JournalEntry Keep(const std::string& path, const PendingRename& pending);
  // The same for several files whose renames are about to happen, in order,
  // with one sync of the kept old texts and one of the log for them all:
  // every old text is on disk before any record names it, and every record
  // before this returns. The entries in the order of `files`.
  struct FileToKeep {
    const std::string& path;
    PendingRename pending;
  };
  std::vector<JournalEntry> KeepAll(const std::vector<FileToKeep>& files);
  // The rename of entry `index` did not happen: its old text is let go.
  void Withdraw(std::uint32_t index);
  // An undo is about to put the old text of entry `index` back, as `file`.
  bool MarkRestored(std::uint32_t index, const FileIdentity& file);
  bool MarkEnded();
  bool MarkUndone();
  // Another run, `removed`, was taken out of the journal meanwhile: its old
  // texts no longer count against the size limit.
  void OtherRunRemoved(const JournalRun& removed);
  // The kept old text of `entry`, open for reading; -1 when it is gone.
  int OpenKept(const JournalEntry& entry) const;

 private:
  JournalRunLog(ReplaceJournal& journal, int folderFd, int logFd);
  bool Append(const std::string& record);
  bool MakeRoom(std::uint64_t bytes);
  int KeepOldText(const PendingRename& pending, const std::string& name, bool& copied);
  bool HashKept(const std::string& name, Sha256Digest& digest) const;
  int CopyOldText(const PendingRename& pending, const std::string& name);

  ReplaceJournal& journal_;
  JournalBounds bounds_;
  int folderFd_ = -1;
  int logFd_ = -1;
  bool torn_ = false;  // a failed record could not be cut off
  JournalRun run_;
  std::uint64_t otherRunsBytes_ = 0;
};

// Closes the runs that a crash interrupted (not ended and not held): each
// entry whose rename never happened lets go of its old text, which is the
// very file still standing under its name.
void CloseInterruptedRuns(ReplaceJournal& journal);

// The status of the file at `path` (any length, links followed); false with
// errno when there is none.
bool StatFollowing(const std::string& path, struct stat& info);
// True when `now` (the file under the entry's path) is still the old file of
// `entry`: the rename it records never happened.
bool StillTheOldFile(const JournalEntry& entry, const struct stat& now);

}  // namespace talve
