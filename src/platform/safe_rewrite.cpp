#include "platform/safe_rewrite.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/temp_folder.h"

namespace talve {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kNameAttempts = 100;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool MatchesRecord(const struct stat& info, const FindRecord& expected) {
  return S_ISREG(info.st_mode) && info.st_dev == expected.device &&
         info.st_ino == expected.inode &&
         static_cast<std::uint64_t>(info.st_size) == expected.size &&
         info.st_mtim.tv_sec == expected.writeTime.seconds &&
         info.st_mtim.tv_nsec == expected.writeTime.nanoseconds &&
         info.st_ctim.tv_sec == expected.changeTime.seconds &&
         info.st_ctim.tv_nsec == expected.changeTime.nanoseconds;
}

bool SameFileUnchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim);
}

// Writes all bytes; a write that stores nothing counts as a full disk.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// "TALVE32" and six random letters or digits.
std::string TempName() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No entropy at hand: the exclusive create still keeps names apart.
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(::random());
  }
  std::string name = SafeRewrite::kTempPrefix;
  for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

// Creates a fresh file "TALVE32XXXXXX" in `folderFd`, never reusing a name.
int CreateExclusive(int folderFd, std::string& name, mode_t mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = TempName();
    int fd = openat(folderFd, name.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Extended attributes the user may be unable to set on a file of their own
// (security labels, trusted.*) are left to the system; everything else, the
// access ACL in system.posix_acl_access included, must come along.
bool MayBeLeftOut(const char* name, int error) {
  bool userVisible = std::strncmp(name, "user.", 5) == 0 ||
                     std::strncmp(name, "system.posix_acl", 16) == 0;
  return !userVisible && (error == EPERM || error == ENOTSUP || error == EACCES);
}

}  // namespace

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

SafeRewrite::SafeRewrite() = default;

SafeRewrite::~SafeRewrite() {
  Abandon();
  CloseAll();
}

RewriteStatus SafeRewrite::Open(const std::string& path, const FindRecord& expected) {
  Abandon();
  CloseAll();
  targetPath_ = path;
  struct stat link;
  if (lstat(path.c_str(), &link) != 0) return RewriteStatus::kChanged;
  if (S_ISLNK(link.st_mode)) {
    // Resolved once; from here on only the folder descriptor and the bare name
    // are used, so a link changed meanwhile cannot redirect the rewrite.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return RewriteStatus::kChanged;
    targetPath_ = resolved;
    free(resolved);
  }
  std::size_t slash = targetPath_.rfind('/');
  folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : targetPath_.substr(0, slash);
  name_ = slash == std::string::npos ? targetPath_ : targetPath_.substr(slash + 1);
  folderFd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return RewriteStatus::kNotWritable;
  // Opened for writing although only read: a file the user may not write, an
  // immutable or append-only file and a read-only mount are refused here.
  sourceFd_ = openat(folderFd_, name_.c_str(),
                     O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (sourceFd_ < 0) {
    return errno == ENOENT || errno == ELOOP ? RewriteStatus::kChanged
                                             : RewriteStatus::kNotWritable;
  }
  if (fstat(sourceFd_, &opened_) != 0 || !MatchesRecord(opened_, expected)) {
    return RewriteStatus::kChanged;
  }
  // A rename would silently split the file from its other names.
  if (opened_.st_nlink > 1) return RewriteStatus::kNotWritable;
  // In a sticky folder only the owner of the file or of the folder may rename
  // over it; found out only at the rename, it would leave a backup behind that
  // the user may not remove.
  struct stat folder;
  if (fstat(folderFd_, &folder) != 0) return RewriteStatus::kNotWritable;
  uid_t user = geteuid();
  if ((folder.st_mode & S_ISVTX) && user != 0 && opened_.st_uid != user &&
      folder.st_uid != user) {
    return RewriteStatus::kNotWritable;
  }
  return RewriteStatus::kOk;
}

int SafeRewrite::DuplicateSource() const {
  if (sourceFd_ < 0) return -1;
  int fd = fcntl(sourceFd_, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) lseek(fd, 0, SEEK_SET);
  return fd;
}

RewriteStatus SafeRewrite::CreateTemporary() {
  Abandon();
  if (folderFd_ < 0) return RewriteStatus::kNotWritable;
  tempFd_ = CreateExclusive(folderFd_, tempName_, 0600);
  if (tempFd_ < 0) {
    tempName_.clear();
    return RewriteStatus::kNotWritable;
  }
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  failed_ = false;
  return RewriteStatus::kOk;
}

bool SafeRewrite::Write(const char* data, std::size_t size) {
  if (failed_ || tempFd_ < 0) return false;
  if (buffer_.size() + size > kBufferSize && !Flush()) return false;
  if (size >= kBufferSize) {
    failed_ = !WriteAll(tempFd_, data, size);
  } else {
    buffer_.insert(buffer_.end(), data, data + size);
  }
  return !failed_;
}

bool SafeRewrite::Flush() {
  if (!failed_ && !buffer_.empty()) failed_ = !WriteAll(tempFd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  return !failed_;
}

bool SafeRewrite::CopyAttributes() {
  // Owner and group where allowed: an ordinary user keeps at least the group
  // when they belong to it, and otherwise becomes the owner of the new file.
  mode_t mode = opened_.st_mode & 07777;
  if (fchown(tempFd_, opened_.st_uid, opened_.st_gid) != 0) {
    // A set-user-id or set-group-id bit must not pass to a file that now
    // belongs to someone else.
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (fchown(tempFd_, static_cast<uid_t>(-1), opened_.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_ISGID);
    }
  }
  // After the chown, which clears set-user-id and set-group-id bits.
  if (fchmod(tempFd_, mode) != 0) return false;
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
    if (fsetxattr(tempFd_, name, value.data(), static_cast<std::size_t>(valueSize), 0) != 0 &&
        !MayBeLeftOut(name, errno)) {
      return false;
    }
  }
  return true;
}

bool SafeRewrite::UnchangedSinceOpen() const {
  struct stat now;
  if (fstatat(folderFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
  struct stat onDescriptor;
  if (fstat(sourceFd_, &onDescriptor) != 0) return false;
  return SameFileUnchanged(now, opened_) && SameFileUnchanged(onDescriptor, opened_);
}

bool SafeRewrite::CopySourceTo(int targetFd) {
  char block[kBufferSize];
  off_t offset = 0;
  while (true) {
    ssize_t got = pread(sourceFd_, block, sizeof block, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!WriteAll(targetFd, block, static_cast<std::size_t>(got))) return false;
    offset += got;
  }
  return offset == opened_.st_size && fsync(targetFd) == 0;
}

bool SafeRewrite::KeepBackup(const std::string& backupName) {
  // 1. A hard link under the backup name: the old text stays where it was.
  if (linkat(folderFd_, name_.c_str(), AT_FDCWD, backupName.c_str(), 0) == 0) {
    backupPath_ = backupName;
    return true;
  }
  // 2. A copy under that name, where links are impossible; never overwriting.
  if (errno != EEXIST) {
    int fd = open(backupName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  opened_.st_mode & 0777);
    if (fd >= 0) {
      bool copied = CopySourceTo(fd);
      if (close(fd) == 0 && copied) {
        backupPath_ = backupName;
        return true;
      }
      unlink(backupName.c_str());
    }
  }
  // 3. A private copy under a generated name in the temporary folder.
  std::string folder = TempFolder();
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  std::string name;
  int fd = CreateExclusive(folderFd, name, 0600);
  bool kept = false;
  if (fd >= 0) {
    kept = CopySourceTo(fd);
    if (close(fd) != 0) kept = false;
    if (kept) fsync(folderFd);
    else unlinkat(folderFd, name.c_str(), 0);
  }
  close(folderFd);
  if (kept) backupPath_ = folder + name;
  return kept;
}

RewriteStatus SafeRewrite::Commit(const std::string& backupName) {
  backupPath_.clear();
  if (tempFd_ < 0 || !Flush() || !CopyAttributes() || fsync(tempFd_) != 0) {
    Abandon();
    return RewriteStatus::kNotWritable;
  }
  int fd = tempFd_;
  tempFd_ = -1;
  if (close(fd) != 0) {
    failed_ = true;
    Abandon();
    return RewriteStatus::kNotWritable;
  }
  // Last look before the rename: an editor may have saved the file meanwhile.
  if (!UnchangedSinceOpen()) {
    Abandon();
    return RewriteStatus::kChanged;
  }
  if (!backupName.empty() && !KeepBackup(backupName)) {
    Abandon();
    return RewriteStatus::kNotWritable;
  }
  if (renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
    // The file still holds the old text; a backup made for it would only stand
    // in the way of the next one.
    if (!backupPath_.empty()) unlink(backupPath_.c_str());
    backupPath_.clear();
    Abandon();
    return RewriteStatus::kNotWritable;
  }
  tempName_.clear();
  // The rename is durable only once the folder itself is on disk.
  fsync(folderFd_);
  CloseAll();
  return RewriteStatus::kOk;
}

void SafeRewrite::Abandon() {
  if (tempFd_ >= 0) {
    close(tempFd_);
    tempFd_ = -1;
  }
  if (!tempName_.empty() && folderFd_ >= 0) unlinkat(folderFd_, tempName_.c_str(), 0);
  tempName_.clear();
  buffer_.clear();
}

void SafeRewrite::CloseAll() {
  if (sourceFd_ >= 0) close(sourceFd_);
  if (folderFd_ >= 0) close(folderFd_);
  sourceFd_ = folderFd_ = -1;
}

}  // namespace talve
