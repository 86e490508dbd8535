#include "replace_journal_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "file_readers.h"
#include "temp_file.h"
#include "write_all.h"

namespace talve {
namespace {

constexpr const char* kNewRunTemplate = "/.new-XXXXXX";

FileTime TimeOf(const timespec& time) { return {time.tv_sec, time.tv_nsec}; }

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::string KeptName(std::uint32_t index) {
  char name[24];
  std::snprintf(name, sizeof name, "%06u.old", index);
  return name;
}

bool LockForWriting(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Copies every byte of `from` (from offset 0) to `to`; 0 or errno.
int CopyBytes(int from, int to, std::uint64_t expected) {
  std::uint64_t copied = 0;
  if (int error = CopyAll(from, to, copied)) return error;
  return copied == expected ? 0 : EIO;
}

JournalEntry NewEntry(std::uint32_t index, const std::string& path, const struct stat& old) {
  JournalEntry entry;
  entry.index = index;
  entry.path = path;
  entry.oldSize = static_cast<std::uint64_t>(old.st_size);
  entry.oldFile = IdentityOf(old);
  entry.oldMode = old.st_mode;
  entry.oldOwner = old.st_uid;
  entry.oldGroup = old.st_gid;
  entry.oldWriteTime = TimeOf(old.st_mtim);
  entry.oldAccessTime = TimeOf(old.st_atim);
  entry.oldChangeTime = TimeOf(old.st_ctim);
  return entry;
}

NotKeptReason ReasonOf(int error) {
  return error == ENOSPC || error == EDQUOT ? NotKeptReason::kNoRoom : NotKeptReason::kError;
}

}  // namespace

bool StatFollowing(const std::string& path, struct stat& info) {
  int fd = OpenPath(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fstat(fd, &info) == 0;
  close(fd);
  return ok;
}

bool StillTheOldFile(const JournalEntry& entry, const struct stat& now) {
  return IdentityOf(now) == entry.oldFile &&
         static_cast<std::uint64_t>(now.st_size) == entry.oldSize &&
         TimeOf(now.st_mtim) == entry.oldWriteTime;
}

JournalRunLog::JournalRunLog(ReplaceJournal& journal, int folderFd, int logFd)
    : journal_(journal), folderFd_(folderFd), logFd_(logFd) {}

JournalRunLog::~JournalRunLog() {
  if (logFd_ >= 0) close(logFd_);
  if (folderFd_ >= 0) close(folderFd_);
}

std::unique_ptr<JournalRunLog> JournalRunLog::Start(
    ReplaceJournal& journal, const JournalBounds& bounds, const FileTime& time,
    std::string_view searchText, std::string_view replacement, std::string_view searchFolder) {
  if (journal.Fd() < 0 || !bounds.Enabled()) return nullptr;
  CloseInterruptedRuns(journal);
  // Room for this run among the newest: the oldest go first, whole.
  std::vector<JournalRun> runs = journal.Runs();
  std::size_t remaining = runs.size();
  for (const JournalRun& run : runs) {
    if (remaining < static_cast<std::size_t>(bounds.maxRuns)) break;
    if (journal.RemoveRun(run.name)) --remaining;
  }
  // Built under a name no reader takes for a run, and named once its start
  // record is on disk.
  std::string pending = journal.Folder() + kNewRunTemplate;
  if (!mkdtemp(pending.data())) return nullptr;
  std::string pendingName = pending.substr(journal.Folder().size() + 1);
  int folder = open(pending.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int log = folder < 0
                ? -1
                : openat(folder, kRunLogName,
                         O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  std::unique_ptr<JournalRunLog> run(new JournalRunLog(journal, folder, log));
  run->bounds_ = bounds;
  run->run_.time = time;
  run->run_.searchText = searchText;
  run->run_.replacement = replacement;
  run->run_.folder = searchFolder;
  if (log < 0 || fchmod(folder, 0700) != 0 || fchmod(log, 0600) != 0 || !LockForWriting(log) ||
      !run->Append(StartRecord(run->run_)) || fsync(folder) != 0) {
    unlinkat(journal.Fd(), (pendingName + "/" + kRunLogName).c_str(), 0);
    unlinkat(journal.Fd(), pendingName.c_str(), AT_REMOVEDIR);
    return nullptr;
  }
  run->run_.readable = true;
  std::uint32_t sequence = 1;
  runs = journal.Runs();
  for (const JournalRun& old : runs) {
    sequence = std::max(sequence, old.sequence + 1);
    run->otherRunsBytes_ += old.KeptBytes();
  }
  while (renameat2(journal.Fd(), pendingName.c_str(), journal.Fd(), RunName(sequence).c_str(),
                   RENAME_NOREPLACE) != 0) {
    if (errno != EEXIST) return nullptr;  // the next Open removes the pending folder
    ++sequence;
  }
  fsync(journal.Fd());
  run->run_.name = RunName(sequence);
  run->run_.sequence = sequence;
  return run;
}

std::unique_ptr<JournalRunLog> JournalRunLog::Resume(ReplaceJournal& journal,
                                                     const std::string& name) {
  if (journal.Fd() < 0 || RunSequence(name) == 0) return nullptr;
  int folder = openat(journal.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return nullptr;
  int log = OpenRunLog(folder, O_RDWR | O_APPEND);
  std::unique_ptr<JournalRunLog> run(new JournalRunLog(journal, folder, log));
  if (log < 0 || !LockForWriting(log)) return nullptr;
  // Read under the lock, so that nothing is appended meanwhile; one larger
  // than any replace writes is damaged, and never read.
  struct stat info;
  if (fstat(log, &info) != 0 || static_cast<std::uint64_t>(info.st_size) > kMaxRunLogBytes) {
    return nullptr;
  }
  run->run_.name = name;
  run->run_.sequence = RunSequence(name);
  std::size_t valid = ReadRunLog(log, run->run_);
  if (!run->run_.readable) return nullptr;
  // What follows the last whole record is a record cut short; records
  // appended after it would never be read.
  if (valid < static_cast<std::uint64_t>(info.st_size) &&
      ftruncate(log, static_cast<off_t>(valid)) != 0) {
    return nullptr;
  }
  return run;
}

bool JournalRunLog::Append(const std::string& record) {
  struct stat before;
  if (logFd_ < 0 || torn_ || fstat(logFd_, &before) != 0) return false;
  int error = WriteAll(logFd_, record.data(), record.size());
  if (error == 0 && fdatasync(logFd_) != 0) error = errno;
  if (error == 0) return true;
  // Never a torn record that later records would hide behind: where it
  // cannot be cut off, nothing more is written (the next Resume cuts it).
  torn_ = ftruncate(logFd_, before.st_size) != 0;
  errno = error;
  return false;
}

bool JournalRunLog::MakeRoom(std::uint64_t bytes) {
  std::uint64_t own = run_.KeptBytes();
  if (own + bytes > bounds_.maxBytes) return false;  // pruning others would not help
  if (own + otherRunsBytes_ + bytes <= bounds_.maxBytes) return true;
  for (const JournalRun& run : journal_.Runs()) {
    if (run.name == run_.name || !journal_.RemoveRun(run.name)) continue;
    otherRunsBytes_ -= std::min(otherRunsBytes_, run.KeptBytes());
    if (own + otherRunsBytes_ + bytes <= bounds_.maxBytes) return true;
  }
  return false;
}

JournalEntry JournalRunLog::Keep(const std::string& path, const PendingRename& pending) {
  return KeepAll({{path, pending}}).front();
}

std::vector<JournalEntry> JournalRunLog::KeepAll(const std::vector<FileToKeep>& files) {
  std::vector<JournalEntry> entries;
  entries.reserve(files.size());
  std::uint64_t keptNow = 0;  // bytes of the old texts of `files` kept so far
  bool anyKept = false;
  for (const FileToKeep& file : files) {
    const auto index = static_cast<std::uint32_t>(run_.entries.size() + entries.size() + 1);
    JournalEntry entry = NewEntry(index, file.path, file.pending.oldStatus);
    std::string name = KeptName(entry.index);
    struct stat fresh;
    if (!MakeRoom(keptNow + entry.oldSize)) {
      entry.reason = NotKeptReason::kOverBudget;
    } else if (int error = KeepOldText(file.pending, name, entry.copied)) {
      entry.reason = ReasonOf(error);
      entry.error = error;
    } else if (!Sha256OfFile(file.pending.newFd, entry.newDigest) ||
               fstat(file.pending.newFd, &fresh) != 0 || !HashKept(name, entry.oldDigest)) {
      entry.reason = NotKeptReason::kError;
      entry.error = errno;
      unlinkat(folderFd_, name.c_str(), 0);
    } else {
      entry.oldDigestKnown = true;
      entry.kept = true;
      entry.keptName = name;
      entry.newFile = IdentityOf(fresh);
      entry.newSize = static_cast<std::uint64_t>(fresh.st_size);
      keptNow += entry.oldSize;
      anyKept = true;
    }
    entries.push_back(std::move(entry));
  }
  // The kept old texts' names on disk before any record names them.
  if (anyKept && fsync(folderFd_) != 0) {
    int error = errno;
    for (std::size_t n = 0; n < entries.size(); ++n) {
      if (!entries[n].kept) continue;
      unlinkat(folderFd_, entries[n].keptName.c_str(), 0);
      entries[n] = NewEntry(entries[n].index, files[n].path, files[n].pending.oldStatus);
      entries[n].reason = ReasonOf(error);
      entries[n].error = error;
    }
  }
  for (const JournalEntry& entry : entries) {
    if (entry.kept) ReachRewriteStage(RewriteStage::kOldTextKept);
  }
  std::string records;
  for (const JournalEntry& entry : entries) records += EntryRecord(entry);
  if (!Append(records)) {
    int error = errno;
    records.clear();
    for (std::size_t n = 0; n < entries.size(); ++n) {
      if (entries[n].kept) unlinkat(folderFd_, entries[n].keptName.c_str(), 0);
      entries[n] = NewEntry(entries[n].index, files[n].path, files[n].pending.oldStatus);
      entries[n].reason = ReasonOf(error);
      entries[n].error = error;
      records += EntryRecord(entries[n]);
    }
    // Small enough to fit where the larger records did not, often; where not
    // even they could be written, no entry is in the log.
    if (!Append(records)) return entries;
  }
  run_.entries.insert(run_.entries.end(), entries.begin(), entries.end());
  return entries;
}

bool JournalRunLog::HashKept(const std::string& name, Sha256Digest& digest) const {
  // The kept file itself, as an undo will read it back: its size and write
  // time alone do not tell a text edited in place.
  int fd = OpenJournalFile(folderFd_, name.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool read = Sha256OfFile(fd, digest);
  int error = errno;
  close(fd);
  errno = error;
  return read;
}

int JournalRunLog::KeepOldText(const PendingRename& pending, const std::string& name,
                               bool& copied) {
  // The old inode itself, by its descriptor: exactly the file that was
  // checked, whatever its name points at by now.
  std::string self = "/proc/self/fd/" + std::to_string(pending.oldFd);
  struct stat linked;
  if (linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    if (fstatat(folderFd_, name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        IdentityOf(linked) == IdentityOf(pending.oldStatus)) {
      copied = false;  // its name reaches the disk with the folder's sync in KeepAll
      return 0;
    }
    unlinkat(folderFd_, name.c_str(), 0);
  }
  // Another file system (or links refused): a copy.
  copied = true;
  return CopyOldText(pending, name);
}

int JournalRunLog::CopyOldText(const PendingRename& pending, const std::string& name) {
  TempFile copy;
  if (int error = copy.Create(folderFd_)) return error;
  int error =
      CopyBytes(pending.oldFd, copy.Fd(), static_cast<std::uint64_t>(pending.oldStatus.st_size));
  // With the old file's times, so that a copy is checked as a link is.
  const timespec times[2] = {pending.oldStatus.st_atim, pending.oldStatus.st_mtim};
  if (error == 0 &&
      (fchmod(copy.Fd(), 0600) != 0 || futimens(copy.Fd(), times) != 0 || fsync(copy.Fd()) != 0)) {
    error = errno;
  }
  if (error == 0) error = copy.LinkAs(name);
  if (error != 0) return error;  // the copy goes with `copy`
  return copy.Close();
}

void JournalRunLog::Withdraw(std::uint32_t index) {
  JournalEntry* entry = run_.Entry(index);
  if (!entry || !entry->kept || entry->withdrawn) return;
  unlinkat(folderFd_, entry->keptName.c_str(), 0);
  entry->withdrawn = true;
  Append(WithdrawnRecord(index));
}

bool JournalRunLog::MarkRestored(std::uint32_t index, const FileIdentity& file) {
  JournalEntry* entry = run_.Entry(index);
  if (!entry || !Append(RestoredRecord(index, file))) return false;
  entry->restored = true;
  entry->restoredFile = file;
  return true;
}

bool JournalRunLog::MarkEnded() {
  run_.ended = Append(EndedRecord()) || run_.ended;
  return run_.ended;
}

bool JournalRunLog::MarkUndone() {
  run_.undone = Append(UndoneRecord()) || run_.undone;
  return run_.undone;
}

void JournalRunLog::OtherRunRemoved(const JournalRun& removed) {
  otherRunsBytes_ -= std::min(otherRunsBytes_, removed.KeptBytes());
}

int JournalRunLog::OpenKept(const JournalEntry& entry) const {
  if (!entry.kept || entry.keptName.empty()) return -1;
  return OpenJournalFile(folderFd_, entry.keptName.c_str(), O_RDONLY);
}

void CloseInterruptedRuns(ReplaceJournal& journal) {
  bool closed = false;
  for (const JournalRun& found : journal.Runs()) {
    if (!found.readable || found.ended || found.active) continue;
    std::unique_ptr<JournalRunLog> run = JournalRunLog::Resume(journal, found.name);
    if (!run) continue;
    closed = true;
    for (const JournalEntry& entry : found.entries) {
      struct stat now;
      if (entry.kept && !entry.withdrawn && StatFollowing(entry.path, now) &&
          StillTheOldFile(entry, now)) {
        run->Withdraw(entry.index);
      }
    }
    run->MarkEnded();
  }
  // With their records cut short cut off, the old texts that no record names
  // can go now, before anything is searched.
  if (closed) journal.Open(false);
}

}  // namespace talve
