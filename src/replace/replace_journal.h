// The replace journal's folder: one subfolder per replace run, each holding
// the run's log and the old texts it keeps. Private to the user: folders 0700,
// files 0600 (an old text kept as a hard link is the old inode itself and
// keeps its own mode; the folders keep everybody else out). A run is pruned
// whole: renamed out of the way in one step, then emptied.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "replace_journal_records.h"

namespace talve {

// How much the journal may keep: the newest `maxRuns` runs and `maxBytes` of
// old text in all; either at 0 switches the journal off.
struct JournalBounds {
  int maxRuns = 20;
  std::uint64_t maxBytes = std::uint64_t{2} << 30;
  bool Enabled() const { return maxRuns > 0 && maxBytes > 0; }
};

// $XDG_STATE_HOME/talve/replace-journal (XDG_STATE_HOME only when absolute),
// else ~/.local/state/talve/replace-journal; "" when no home folder is known.
std::string DefaultJournalFolder();

inline constexpr const char* kRunLogName = "log";
// Where a log that is none of ours (not a regular file, too large to be one)
// is set aside, in its run's folder: kept for a look, never read.
inline constexpr const char* kDamagedLogName = "log.damaged";

// Opens the file `name` of the journal folder `folderFd` with `flags`
// (O_RDONLY, O_RDWR, ...): never through a symbolic link (ELOOP), never
// waiting on a FIFO or a device, and only a regular file (ENODEV for any
// other). Its status goes to `info` when given. -1 with errno on failure.
int OpenJournalFile(int folderFd, const char* name, int flags, struct stat* info = nullptr);
// The same for the log of the run folder `folderFd`, which has one name only:
// a log with a second name elsewhere is none of the journal's (ENODEV), so
// that appending to it can never change another file.
int OpenRunLog(int folderFd, int flags, struct stat* info = nullptr);

class ReplaceJournal {
 public:
  explicit ReplaceJournal(std::string folder);
  ~ReplaceJournal();
  ReplaceJournal(const ReplaceJournal&) = delete;
  ReplaceJournal& operator=(const ReplaceJournal&) = delete;

  // Opens the folder, with `create` making it (and its missing parents, 0700)
  // where missing, and finishes what an interrupted prune or run start left:
  // a log that is none of ours is set aside, and an old text that no record
  // of its run names (a crash between keeping it and recording it) goes.
  // False when it is missing, or is not a folder of this user (a symbolic
  // link included), or cannot be made private.
  bool Open(bool create);
  const std::string& Folder() const { return folder_; }
  int Fd() const { return fd_; }

  // Every run, oldest first, read from its log as it is now.
  std::vector<JournalRun> Runs() const;
  // Removes a run whole; false when a replace or an undo holds it.
  bool RemoveRun(const std::string& name);
  // Where a file system has run full: removes the oldest run, other than
  // `keep` and those a process holds, with an old text that takes room on the
  // file system `device` (one that has no name outside the journal). The run
  // removed, as it read; none when no run gives way.
  std::optional<JournalRun> GiveWayOn(std::uint64_t device, const std::string& keep);
  // How many names of `file` the journal's runs hold (old texts kept as hard
  // links): names that no user sees, which a rewrite need not keep together.
  std::uint32_t LinksHeld(const struct stat& file) const;

 private:
  void RemoveLeftovers();
  void TidyRun(const std::string& name);

  std::string folder_;
  int fd_ = -1;
};

// Reads the run in the subfolder `name` of the journal folder `journalFd`;
// `active` tells whether a process holds it.
JournalRun ReadRun(int journalFd, const std::string& name);
// "run-00000042" -> 42; 0 for a name that is not a run's.
std::uint32_t RunSequence(const std::string& name);
std::string RunName(std::uint32_t sequence);

}  // namespace talve
