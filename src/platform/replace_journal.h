// The replace journal's folder: one subfolder per replace run, each holding
// the run's log and the old texts it keeps. Private to the user: folders 0700,
// files 0600 (an old text kept as a hard link is the old inode itself and
// keeps its own mode; the folders keep everybody else out). A run is pruned
// whole: renamed out of the way in one step, then emptied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/replace_journal_records.h"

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

class ReplaceJournal {
 public:
  explicit ReplaceJournal(std::string folder);
  ~ReplaceJournal();
  ReplaceJournal(const ReplaceJournal&) = delete;
  ReplaceJournal& operator=(const ReplaceJournal&) = delete;

  // Opens the folder, with `create` making it (and its missing parents, 0700)
  // where missing, and finishes what an interrupted prune or run start left.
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

 private:
  void RemoveLeftovers();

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
