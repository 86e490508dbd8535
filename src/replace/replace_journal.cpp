#include "replace_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>

#include "folder_names.h"

namespace talve {
namespace {

constexpr const char* kRunPrefix = "run-";
constexpr const char* kPrunedPrefix = ".pruned-";
constexpr const char* kNewPrefix = ".new-";
// A run's start that got no further than its folder is left for this long.
constexpr std::time_t kStartGrace = 600;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Removes the folder `name` of `parentFd` with the files in it.
void RemoveFolder(int parentFd, const std::string& name) {
  int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    for (const std::string& entry : NamesInFolder(fd)) unlinkat(fd, entry.c_str(), 0);
    close(fd);
  }
  unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// True when a process holds the run's log (a replace writing it, an undo).
bool Held(int logFd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(logFd, F_OFD_SETLK, &lock) != 0;
}

// Makes the folders of `path` that are missing, each 0700.
void MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

// True when an old text that the run `name` keeps takes room on the file
// system `device`: its only name is the journal's, so removing it frees it.
bool TakesRoomOn(int journalFd, const std::string& name, std::uint64_t device) {
  int fd = openat(journalFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool takes = false;
  for (const std::string& entry : NamesInFolder(fd)) {
    struct stat info;
    if (entry == kRunLogName || fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_dev) == device &&
        info.st_nlink == 1 && info.st_blocks > 0) {
      takes = true;
      break;
    }
  }
  close(fd);
  return takes;
}

// A log that cannot be ours: a link, a FIFO or device, or larger than any
// replace writes.
bool NoneOfOurs(int error) { return error == ELOOP || error == ENODEV || error == EFBIG; }

}  // namespace

int OpenJournalFile(int folderFd, const char* name, int flags, struct stat* info) {
  int fd = openat(folderFd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat own;
  if (!info) info = &own;
  int error = fstat(fd, info) != 0 ? errno : S_ISREG(info->st_mode) ? 0 : ENODEV;
  if (error == 0) return fd;
  close(fd);
  errno = error;
  return -1;
}

int OpenRunLog(int folderFd, int flags, struct stat* info) {
  struct stat own;
  if (!info) info = &own;
  int fd = OpenJournalFile(folderFd, kRunLogName, flags, info);
  if (fd < 0 || info->st_nlink == 1) return fd;
  close(fd);
  errno = ENODEV;
  return -1;
}

std::string DefaultJournalFolder() {
  std::string base;
  const char* state = getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = getenv("HOME");
    if (!home || !*home) {
      const passwd* user = getpwuid(geteuid());
      home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return "";
    base = std::string(home) + "/.local/state";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/talve/replace-journal";
}

std::uint32_t RunSequence(const std::string& name) {
  if (!StartsWith(name, kRunPrefix) || name.size() != 12) return 0;
  std::uint32_t sequence = 0;
  for (std::size_t n = 4; n < name.size(); ++n) {
    if (name[n] < '0' || name[n] > '9') return 0;
    sequence = sequence * 10 + static_cast<std::uint32_t>(name[n] - '0');
  }
  return sequence;
}

std::string RunName(std::uint32_t sequence) {
  char name[16];
  std::snprintf(name, sizeof name, "run-%08u", sequence % 100000000u);
  return name;
}

JournalRun ReadRun(int journalFd, const std::string& name) {
  JournalRun run;
  run.name = name;
  run.sequence = RunSequence(name);
  int folder = openat(journalFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return run;
  struct stat info;
  int log = OpenRunLog(folder, O_RDONLY, &info);
  close(folder);
  if (log < 0) return run;
  run.active = Held(log);
  // One larger than any replace writes reads as damaged, unread.
  if (static_cast<std::uint64_t>(info.st_size) <= kMaxRunLogBytes) ReadRunLog(log, run);
  close(log);
  return run;
}

ReplaceJournal::ReplaceJournal(std::string folder) : folder_(std::move(folder)) {}

ReplaceJournal::~ReplaceJournal() {
  if (fd_ >= 0) close(fd_);
}

bool ReplaceJournal::Open(bool create) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (folder_.empty() || folder_[0] != '/') return false;
  if (create) MakeFolders(folder_);
  int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // Somebody else's folder, or one others may enter, is no place for old texts.
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid() ||
      ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  RemoveLeftovers();
  return true;
}

void ReplaceJournal::RemoveLeftovers() {
  for (const std::string& name : NamesInFolder(fd_)) {
    if (RunSequence(name) != 0) {
      TidyRun(name);
      continue;
    }
    if (StartsWith(name, kPrunedPrefix)) {
      RemoveFolder(fd_, name);
      continue;
    }
    if (!StartsWith(name, kNewPrefix)) continue;
    // A run whose start a crash cut short: its folder never got its name.
    int folder = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    int log = OpenRunLog(folder, O_RDONLY);
    struct stat info {};
    fstat(folder, &info);
    bool stale = log >= 0 ? !Held(log) : info.st_mtime + kStartGrace < std::time(nullptr);
    if (log >= 0) close(log);
    close(folder);
    if (stale) RemoveFolder(fd_, name);
  }
}

void ReplaceJournal::TidyRun(const std::string& name) {
  int folder = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  struct stat info;
  int log = OpenRunLog(folder, O_RDONLY, &info);
  if (log >= 0 && static_cast<std::uint64_t>(info.st_size) > kMaxRunLogBytes) {
    close(log);
    log = -1;
    errno = EFBIG;
  }
  if (log < 0) {
    // Set aside once (an older one stays), so that nothing opens it again;
    // the run reads as unreadable and goes when it is pruned.
    if (NoneOfOurs(errno)) {
      renameat2(folder, kRunLogName, folder, kDamagedLogName, RENAME_NOREPLACE);
    }
    close(folder);
    return;
  }
  // Only a run that nobody holds, and whose records all read: a record cut
  // short is cut off by the next writer first, and one this program does not
  // know (a newer one's) may name old texts. The read lock taken here keeps
  // writers out until the old texts are sorted.
  JournalRun run;
  bool whole = !Held(log) && ReadRunLog(log, run) == static_cast<std::uint64_t>(info.st_size);
  if (whole && run.readable) {
    std::set<std::string> recorded = {kRunLogName, kDamagedLogName};
    for (const JournalEntry& entry : run.entries) {
      if (entry.kept && !entry.withdrawn) recorded.insert(entry.keptName);
    }
    // An old text linked or copied in, with the process gone before its
    // record: the rename never happened, and the link would make the file
    // look hard-linked to every later replace.
    bool removed = false;
    for (const std::string& entry : NamesInFolder(folder)) {
      if (!recorded.count(entry)) removed |= unlinkat(folder, entry.c_str(), 0) == 0;
    }
    if (removed) fsync(folder);
  }
  close(log);
  close(folder);
}

std::uint32_t ReplaceJournal::LinksHeld(const struct stat& file) const {
  std::uint32_t held = 0;
  if (fd_ < 0 || file.st_nlink < 2) return 0;
  for (const std::string& name : NamesInFolder(fd_)) {
    if (RunSequence(name) == 0) continue;
    int folder = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    for (const std::string& entry : NamesInFolder(folder)) {
      struct stat kept;
      if (fstatat(folder, entry.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
          kept.st_dev == file.st_dev && kept.st_ino == file.st_ino) {
        ++held;
      }
    }
    close(folder);
  }
  return held;
}

std::vector<JournalRun> ReplaceJournal::Runs() const {
  std::vector<JournalRun> runs;
  if (fd_ < 0) return runs;
  for (const std::string& name : NamesInFolder(fd_)) {
    if (RunSequence(name) != 0) runs.push_back(ReadRun(fd_, name));
  }
  std::sort(runs.begin(), runs.end(),
            [](const JournalRun& a, const JournalRun& b) { return a.sequence < b.sequence; });
  return runs;
}

bool ReplaceJournal::RemoveRun(const std::string& name) {
  if (fd_ < 0 || RunSequence(name) == 0) return false;
  int folder = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  int log = OpenRunLog(folder, O_RDWR);
  close(folder);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (log >= 0 && fcntl(log, F_OFD_SETLK, &lock) != 0) {
    close(log);
    return false;
  }
  // One rename takes the run out of the journal: a crash from here on leaves
  // a folder that the next Open removes, never half a run.
  std::string pruned = kPrunedPrefix + name;
  bool moved = renameat(fd_, name.c_str(), fd_, pruned.c_str()) == 0;
  if (moved) {
    fsync(fd_);
    RemoveFolder(fd_, pruned);
  }
  if (log >= 0) close(log);
  return moved;
}

std::optional<JournalRun> ReplaceJournal::GiveWayOn(std::uint64_t device, const std::string& keep) {
  for (JournalRun& run : Runs()) {
    if (run.name == keep || run.active || !TakesRoomOn(fd_, run.name, device)) continue;
    if (RemoveRun(run.name)) return std::move(run);
  }
  return std::nullopt;
}

}  // namespace talve
