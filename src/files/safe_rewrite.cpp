#include "safe_rewrite.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "checked_links.h"
#include "path_parts.h"
#include "temp_folder.h"
#include "write_all.h"

namespace talve {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Inode flags that say how a file is to be kept, not what may be done to it:
// they come along. Immutable and append-only files are refused at the open;
// flags the file system manages itself (extents, inline data, encryption,
// verity, case folding) belong to the new file as it is made.
constexpr int kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                              FS_NOATIME_FL | FS_NOCOMP_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                              FS_JOURNAL_DATA_FL;

std::function<void(RewriteStage)>& StageHook() {
  static std::function<void(RewriteStage)> hook;
  return hook;
}

void Reached(RewriteStage stage) {
  if (StageHook()) StageHook()(stage);
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool MatchesRecord(const struct stat& info, const FindRecord& expected) {
  return S_ISREG(info.st_mode) && info.st_dev == expected.device && info.st_ino == expected.inode &&
         static_cast<std::uint64_t>(info.st_size) == expected.size &&
         info.st_mtim.tv_sec == expected.writeTime.seconds &&
         info.st_mtim.tv_nsec == expected.writeTime.nanoseconds &&
         info.st_ctim.tv_sec == expected.changeTime.seconds &&
         info.st_ctim.tv_nsec == expected.changeTime.nanoseconds;
}

bool SameFileUnchanged(const struct stat& a, const struct stat& b, bool withStatusTime) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         SameTime(a.st_mtim, b.st_mtim) && (!withStatusTime || SameTime(a.st_ctim, b.st_ctim));
}

// Extended attributes the user may be unable to set on a file of their own
// (security labels, trusted.*) are left to the system; everything else, the
// access ACL in system.posix_acl_access included, must come along.
bool MayBeLeftOut(const char* name, int error) {
  bool userVisible =
      std::strncmp(name, "user.", 5) == 0 || std::strncmp(name, "system.posix_acl", 16) == 0;
  return !userVisible && (error == EPERM || error == ENOTSUP || error == EACCES);
}

RewriteResult Refused(RewriteCause cause, int error = 0) { return {cause, error}; }

}  // namespace

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

void SetRewriteStageHook(std::function<void(RewriteStage)> hook) { StageHook() = std::move(hook); }

void ReachRewriteStage(RewriteStage stage) { Reached(stage); }

SafeRewrite::SafeRewrite() = default;

SafeRewrite::~SafeRewrite() {
  Abandon();
  CloseAll();
}

RewriteResult SafeRewrite::Open(const std::string& path, const FindRecord& expected,
                                BackupNamer backupName) {
  Abandon();
  CloseAll();
  name_ = FileNameOf(path);
  // Looked up name by name, links followed by hand and judged; from here on
  // only the folder's descriptor and the bare name are used, so that a link
  // changed meanwhile cannot redirect the rewrite.
  LinkWalk walk;
  folderFd_ = walk.OpenFolder(AT_FDCWD, FolderOf(path));
  if (folderFd_ < 0) return Refused(RewriteCause::kFolderError, errno);
  if (!walk.FollowEntry(folderFd_, name_)) return Refused(RewriteCause::kChanged);
  if (walk.ForeignLink()) return Refused(RewriteCause::kForeignLink);
  // A descriptor that can be read and synced, for the temporary files.
  int folder = openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int folderError = errno;
  close(folderFd_);
  folderFd_ = folder;
  if (folderFd_ < 0) return Refused(RewriteCause::kFolderError, folderError);
  // Opened for writing although only read: a file the user may not write, an
  // immutable or append-only file and a read-only mount are refused here.
  int probe =
      openat(folderFd_, name_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (probe < 0) {
    return errno == ENOENT || errno == ELOOP ? Refused(RewriteCause::kChanged)
                                             : Refused(RewriteCause::kFileError, errno);
  }
  struct stat probed;
  bool statted = fstat(probe, &probed) == 0;
  // Read from a read-only descriptor: only such a one can hold a read lease.
  close(probe);
  // The links to the file are judged by the owner of the file opened; the
  // record check makes that the file that is rewritten.
  if (statted && !walk.EntryLinksMayLeadTo(probed.st_uid)) {
    return Refused(RewriteCause::kForeignLink);
  }
  if (!statted || !MatchesRecord(probed, expected)) return Refused(RewriteCause::kChanged);
  sourceFd_ =
      openat(folderFd_, name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (sourceFd_ < 0) {
    return errno == ENOENT || errno == ELOOP ? Refused(RewriteCause::kChanged)
                                             : Refused(RewriteCause::kFileError, errno);
  }
  RewriteResult lease = TakeLease();
  if (!lease.Ok()) return lease;
  return CheckOpened(expected, backupName);
}

RewriteResult SafeRewrite::CheckOpened(const FindRecord& expected, BackupNamer backupName) {
  // Looked at once the lease is held, so that no write before it goes unseen.
  if (fstat(sourceFd_, &opened_) != 0 || !MatchesRecord(opened_, expected)) {
    return Refused(RewriteCause::kChanged);
  }
  if (IsRewriteTemporary(name_, opened_.st_ino)) return Refused(RewriteCause::kTemporaryFile);
  backupName_ = backupName ? backupName(name_) : std::string();
  // A rename would silently split the file from its other names; the
  // exceptions are names held out of sight (the journal's old texts, which
  // are meant to stay with the old inode) and its own backup name beside it,
  // which a replace stopped between making the backup and the rename leaves.
  std::uint32_t held = opened_.st_nlink > 1 && heldLinks_ ? heldLinks_(opened_) : 0;
  ownNames_ = opened_.st_nlink > held ? opened_.st_nlink - held : 1;
  if (ownNames_ > 1 && !OtherNameIsBackup()) return Refused(RewriteCause::kHardLinked);
  // In a sticky folder only the owner of the file or of the folder may rename
  // over it; found out only at the rename, it would leave a backup behind that
  // the user may not remove.
  struct stat folder;
  if (fstat(folderFd_, &folder) != 0) return Refused(RewriteCause::kFolderError, errno);
  uid_t user = geteuid();
  if ((folder.st_mode & S_ISVTX) && user != 0 && opened_.st_uid != user && folder.st_uid != user) {
    return Refused(RewriteCause::kStickyFolder);
  }
  return {};
}

RewriteResult SafeRewrite::TakeLease() {
  // A read lease makes the kernel note any open for writing (and any
  // truncation) of the file until the rename; the look right before the rename
  // then sees it. The kernel would tell the holder by a signal; none is
  // wanted, so the signal is one whose default is to be ignored, and its
  // receiver is cleared at once.
  leased_ = false;
  if (fcntl(sourceFd_, F_SETSIG, SIGURG) != 0) return {};
  if (fcntl(sourceFd_, F_SETLEASE, F_RDLCK) != 0) {
    // Held open for writing: whatever that program writes would be lost.
    if (errno == EAGAIN) return Refused(RewriteCause::kOpenForWriting);
    // No lease to be had (a file system without leases, leases switched off,
    // root without CAP_LEASE on another's file): the looks at size and times
    // remain, and a program that opens the file before the last look and
    // writes after it, or writes in the instant between that look and the
    // rename, writes to the old text (the backup, if one is kept), not to the
    // new file.
    return {};
  }
  fcntl(sourceFd_, F_SETOWN, 0);
  leased_ = true;
  return {};
}

bool SafeRewrite::LeaseIntact() const {
  return !leased_ || fcntl(sourceFd_, F_GETLEASE) == F_RDLCK;
}

bool SafeRewrite::OtherNameIsBackup() const {
  if (ownNames_ != 2 || backupName_.empty() || backupName_ == name_) return false;
  struct stat backup;
  return fstatat(folderFd_, backupName_.c_str(), &backup, AT_SYMLINK_NOFOLLOW) == 0 &&
         backup.st_dev == opened_.st_dev && backup.st_ino == opened_.st_ino;
}

std::pair<std::uint64_t, std::uint64_t> SafeRewrite::FolderId() const {
  struct stat folder {};
  if (folderFd_ >= 0) fstat(folderFd_, &folder);
  return {folder.st_dev, folder.st_ino};
}

void SafeRewrite::RemoveLeftovers() {
  if (folderFd_ >= 0) RemoveLeftoverTemporaries(folderFd_);
}

int SafeRewrite::DuplicateSource() const {
  if (sourceFd_ < 0) return -1;
  int fd = fcntl(sourceFd_, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) lseek(fd, 0, SEEK_SET);
  return fd;
}

RewriteResult SafeRewrite::CreateTemporary() {
  Abandon();
  if (folderFd_ < 0) return Refused(RewriteCause::kFolderError, EBADF);
  if (int error = temp_.Create(folderFd_)) return Refused(RewriteCause::kFolderError, error);
  Reached(RewriteStage::kTemporaryCreated);
  RewriteResult kept = KeepOwnerAndFlags();
  if (!kept.Ok()) {
    Abandon();
    return kept;
  }
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  failure_ = {};
  return {};
}

RewriteResult SafeRewrite::KeepOwnerAndFlags() {
  // Flags first: some (no copy-on-write, compression) work only on an empty
  // file, and only the owner may set them.
  if (!CarryInodeFlags()) return Refused(RewriteCause::kFlagsNotKept);
  // Never a file that quietly belongs to someone else: a user who is not the
  // owner (or not in the group) cannot give the new file the old owner, and
  // the file is refused before anything is written.
  struct stat temp;
  if (fstat(temp_.Fd(), &temp) != 0) return Refused(RewriteCause::kFolderError, errno);
  if (temp.st_uid == opened_.st_uid && temp.st_gid == opened_.st_gid) return {};
  if (fchown(temp_.Fd(), opened_.st_uid, opened_.st_gid) == 0) return {};
  return Refused(temp.st_uid != opened_.st_uid ? RewriteCause::kOwnerNotKept
                                               : RewriteCause::kGroupNotKept);
}

bool SafeRewrite::CarryInodeFlags() {
  int source = 0;
  if (ioctl(sourceFd_, FS_IOC_GETFLAGS, &source) != 0) return true;  // none on this file system
  int temp = 0;
  if (ioctl(temp_.Fd(), FS_IOC_GETFLAGS, &temp) != 0) return (source & kCarriedFlags) == 0;
  // Exactly the old file's: flags the folder passed on to the new file go too.
  int wanted = (temp & ~kCarriedFlags) | (source & kCarriedFlags);
  return wanted == temp || ioctl(temp_.Fd(), FS_IOC_SETFLAGS, &wanted) == 0;
}

bool SafeRewrite::Write(const char* data, std::size_t size) {
  if (!failure_.Ok() || temp_.Fd() < 0) return false;
  if (buffer_.size() + size > kBufferSize && !Flush()) return false;
  if (size >= kBufferSize) {
    if (int error = WriteAll(temp_.Fd(), data, size)) Fail(RewriteCause::kWriteError, error);
  } else {
    buffer_.insert(buffer_.end(), data, data + size);
  }
  return failure_.Ok();
}

bool SafeRewrite::Flush() {
  if (failure_.Ok() && !buffer_.empty()) {
    if (int error = WriteAll(temp_.Fd(), buffer_.data(), buffer_.size())) {
      Fail(RewriteCause::kWriteError, error);
    }
  }
  buffer_.clear();
  // Another program that wants to write the file waits for us: give up early.
  if (failure_.Ok() && !LeaseIntact()) Fail(RewriteCause::kChanged);
  return failure_.Ok();
}

void SafeRewrite::Fail(RewriteCause cause, int error) {
  if (failure_.Ok()) failure_ = {cause, error};
}

RewriteResult SafeRewrite::KeepModeAndAttributes() {
  if (!CopyExtendedAttributes()) return Refused(RewriteCause::kAttributesNotKept);
  // Last, since writing and the access ACL may clear set-user-id and
  // set-group-id bits.
  mode_t mode = opened_.st_mode & 07777;
  struct stat temp;
  if (fstat(temp_.Fd(), &temp) != 0) return Refused(RewriteCause::kModeNotKept);
  // Left alone where it is right already: some file systems refuse any chmod.
  if ((temp.st_mode & 07777) != mode &&
      (fchmod(temp_.Fd(), mode) != 0 || fstat(temp_.Fd(), &temp) != 0 ||
       (temp.st_mode & 07777) != mode)) {
    return Refused(RewriteCause::kModeNotKept);
  }
  if (temp.st_uid != opened_.st_uid) return Refused(RewriteCause::kOwnerNotKept);
  if (temp.st_gid != opened_.st_gid) return Refused(RewriteCause::kGroupNotKept);
  return {};
}

bool SafeRewrite::CopyExtendedAttributes() {
  ssize_t listSize = flistxattr(sourceFd_, nullptr, 0);
  if (listSize < 0) return errno == ENOTSUP;
  std::vector<char> names(static_cast<std::size_t>(listSize) + 1);
  listSize = flistxattr(sourceFd_, names.data(), names.size());
  if (listSize < 0) return false;
  std::vector<char> value;
  for (const char* name = names.data(); name < names.data() + listSize;
       name += std::strlen(name) + 1) {
    ssize_t valueSize = fgetxattr(sourceFd_, name, nullptr, 0);
    if (valueSize < 0) return false;
    value.resize(static_cast<std::size_t>(valueSize) + 1);
    valueSize = fgetxattr(sourceFd_, name, value.data(), value.size());
    if (valueSize < 0) return false;
    if (fsetxattr(temp_.Fd(), name, value.data(), static_cast<std::size_t>(valueSize), 0) != 0 &&
        !MayBeLeftOut(name, errno)) {
      return false;
    }
  }
  return true;
}

bool SafeRewrite::UnchangedSinceOpen(bool withStatusTime) const {
  return UnchangedUnder(name_, withStatusTime);
}

bool SafeRewrite::UnchangedUnder(const std::string& name, bool withStatusTime) const {
  struct stat now;
  if (fstatat(folderFd_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
  struct stat onDescriptor;
  if (fstat(sourceFd_, &onDescriptor) != 0) return false;
  return SameFileUnchanged(now, opened_, withStatusTime) &&
         SameFileUnchanged(onDescriptor, opened_, withStatusTime);
}

bool SafeRewrite::CopySourceTo(int targetFd) {
  std::uint64_t copied = 0;
  return CopyAll(sourceFd_, targetFd, copied) == 0 &&
         copied == static_cast<std::uint64_t>(opened_.st_size) && fsync(targetFd) == 0;
}

// A complete copy of the old text, named `name` in `folderFd` only once it is
// complete and never over an existing file; an empty `name` gets a fresh one.
bool SafeRewrite::CopyInto(int folderFd, std::string& name, mode_t mode) {
  TempFile copy;
  if (copy.Create(folderFd) != 0) return false;
  if (!CopySourceTo(copy.Fd()) || fchmod(copy.Fd(), mode) != 0) return false;
  if ((name.empty() ? copy.LinkAsFresh() : copy.LinkAs(name)) != 0) return false;
  name = copy.Name();
  return copy.Close() == 0;
}

bool SafeRewrite::KeepBackup() {
  // 1. The backup name is already a second name of this very file: a replace
  // stopped right after making it, and it holds exactly this old text.
  if (OtherNameIsBackup()) {
    backup_ = BackupKind::kExisting;
    return true;
  }
  if (!backupName_.empty() && backupName_ != name_) {
    // 2. A hard link under the backup name: the old text stays where it was.
    if (linkat(folderFd_, name_.c_str(), folderFd_, backupName_.c_str(), 0) == 0) {
      backup_ = BackupKind::kBeside;
      return true;
    }
    // 3. A copy under that name, where links are impossible; never overwriting.
    std::string name = backupName_;
    if (errno != EEXIST && CopyInto(folderFd_, name, opened_.st_mode & 0777)) {
      backup_ = BackupKind::kBeside;
      return true;
    }
  }
  // 4. A private copy under a generated name in the temporary folder.
  std::string folder = TempFolder();
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  std::string name;
  bool kept = CopyInto(folderFd, name, 0600);
  if (kept) fsync(folderFd);
  close(folderFd);
  if (kept) {
    backup_ = BackupKind::kTemporaryFolder;
    backupPath_ = folder + name;
  }
  return kept;
}

void SafeRewrite::DropBackup() {
  // The file still holds the old text; a backup made for it would only stand
  // in the way of the next one.
  if (backup_ == BackupKind::kBeside) unlinkat(folderFd_, backupName_.c_str(), 0);
  if (backup_ == BackupKind::kTemporaryFolder) unlink(backupPath_.c_str());
  backup_ = BackupKind::kNone;
  backupPath_.clear();
}

RewriteResult SafeRewrite::Commit(bool keepBackup) {
  RewriteResult result = Seal();
  if (result.Ok()) result = Synced(fsync(temp_.Fd()) == 0 ? 0 : errno);
  if (result.Ok()) result = Name(keepBackup);
  if (!result.Ok()) return result;
  // Before the last look, so that the look also covers the time the
  // observer takes.
  if (observer_) {
    observer_->BeforeRename(Pending());
    Reached(RewriteStage::kRenameAnnounced);
  }
  result = PutNewText();
  if (!result.Ok()) return result;
  // The rename is durable only once the folder itself is on disk.
  fsync(folderFd_);
  Close();
  return {};
}

RewriteResult SafeRewrite::Seal() {
  backup_ = BackupKind::kNone;
  if (temp_.Fd() < 0) return Refused(RewriteCause::kFolderError, EBADF);
  RewriteResult result = Flush() ? KeepModeAndAttributes() : failure_;
  // Not needed any more; a rewrite may wait a while for the others.
  buffer_ = std::vector<char>();
  if (!result.Ok()) Abandon();
  return result;
}

RewriteResult SafeRewrite::Synced(int error) {
  if (temp_.Fd() < 0) return Refused(RewriteCause::kFolderError, EBADF);
  if (error != 0) {
    Abandon();
    return Refused(RewriteCause::kWriteError, error);
  }
  Reached(RewriteStage::kTemporaryWritten);
  return {};
}

RewriteResult SafeRewrite::Name(bool keepBackup) {
  if (temp_.Fd() < 0) return Refused(RewriteCause::kFolderError, EBADF);
  // An editor may have saved the file meanwhile.
  if (!UnchangedSinceOpen(true) || !LeaseIntact()) {
    Abandon();
    return Refused(RewriteCause::kChanged);
  }
  if (keepBackup) {
    if (!KeepBackup()) {
      Abandon();
      return Refused(RewriteCause::kFolderError, errno ? errno : EIO);
    }
    Reached(RewriteStage::kBackupKept);
  }
  if (int error = temp_.GiveTemporaryName()) {
    DropBackup();
    Abandon();
    return Refused(RewriteCause::kFolderError, error);
  }
  Reached(RewriteStage::kTemporaryNamed);
  return {};
}

RewriteResult SafeRewrite::PutNewText() {
  if (temp_.Fd() < 0) return Refused(RewriteCause::kFolderError, EBADF);
  // Last look before the rename. The backup's link has changed the file's
  // status-change time, so only the lease and the content's size and write
  // time tell a write since the look above. What happens between this look
  // and the rename, PutInPlace sees.
  if (!UnchangedSinceOpen(false) || !LeaseIntact()) {
    AbandonRename();
    return Refused(RewriteCause::kChanged);
  }
  Reached(RewriteStage::kLastLookPassed);
  RewriteResult put = PutInPlace();
  if (!put.Ok()) return put;
  Reached(RewriteStage::kRenamed);
  return {};
}

void SafeRewrite::Close() {
  temp_.Close();
  CloseAll();
}

// The new text takes the file's name by exchanging names with whatever stands
// there now, so that what came out can be checked: a program that saved the
// file by a rename of its own, removed it, or opened it for writing since the
// last look gets it back as it left it, and the file counts as changed.
RewriteResult SafeRewrite::PutInPlace() {
  const std::string temporary = temp_.Name();
  if (renameat2(folderFd_, temporary.c_str(), folderFd_, name_.c_str(), RENAME_EXCHANGE) != 0) {
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) return RenameOver(temporary);
    AbandonRename();
    // Nothing under the name: another program removed or renamed the file.
    return Refused(error == ENOENT ? RewriteCause::kChanged : RewriteCause::kFolderError, error);
  }
  if (!UnchangedUnder(temporary, false) || !LeaseIntact()) {
    // Theirs goes back under the name; where even the exchange back fails,
    // a rename puts it there over the new text.
    bool back =
        renameat2(folderFd_, temporary.c_str(), folderFd_, name_.c_str(), RENAME_EXCHANGE) == 0;
    if (!back) {
      int error = errno;
      // Their file under the temporary name is never removed.
      bool moved = renameat(folderFd_, temporary.c_str(), folderFd_, name_.c_str()) == 0;
      temp_.NameMoved();
      AbandonRename();
      return moved ? Refused(RewriteCause::kChanged) : Refused(RewriteCause::kFolderError, error);
    }
    AbandonRename();
    return Refused(RewriteCause::kChanged);
  }
  // The old file, now under the temporary name, goes. Should the process die
  // right here, the old text stays under that name, which marks the new
  // file's inode, not its own: the one moment a crash leaves a file that the
  // walk searches and no cleanup takes.
  unlinkat(folderFd_, temporary.c_str(), 0);
  temp_.NameMoved();
  return {};
}

// Where the file system cannot exchange names (some network and FUSE file
// systems, kernels before 3.15), a plain rename over the file, unseen: a
// save by rename of another program in the instant between the last look
// and this rename is replaced by the new text and lost, and one that opens
// the file for writing in that instant writes to the old text.
RewriteResult SafeRewrite::RenameOver(const std::string& temporary) {
  if (renameat(folderFd_, temporary.c_str(), folderFd_, name_.c_str()) != 0) {
    int error = errno;
    AbandonRename();
    return Refused(RewriteCause::kFolderError, error);
  }
  temp_.NameMoved();
  return {};
}

void SafeRewrite::AbandonRename() {
  if (observer_) observer_->RenameAbandoned();
  DropBackup();
  Abandon();
}

bool SafeRewrite::WriteFrom(int fd) {
  if (!failure_.Ok()) return false;
  auto write = [this](const char* data, std::size_t size) {
    Write(data, size);
    return failure_.Ok();
  };
  if (int error = ReadAll(fd, write, 0, kBufferSize)) Fail(RewriteCause::kReadError, error);
  return failure_.Ok();
}

void SafeRewrite::Abandon() {
  temp_.Discard();
  buffer_.clear();
}

void SafeRewrite::CloseAll() {
  temp_.Discard();
  if (sourceFd_ >= 0) close(sourceFd_);
  if (folderFd_ >= 0) close(folderFd_);
  sourceFd_ = folderFd_ = -1;
  leased_ = false;
}

}  // namespace talve
