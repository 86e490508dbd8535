// Temporary files of a replace: unnamed while filled, named when complete.
#include "temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "folder_names.h"

namespace talve {
namespace {

constexpr int kNameAttempts = 100;
constexpr int kDerivedNames = 4;  // names tried for one inode before giving up
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kLetterCount = sizeof kLetters - 1;
constexpr std::size_t kSuffixLength = 6;

// The temporary name of an inode; `attempt` picks another one should that
// name be taken.
std::string DerivedName(std::uint64_t inode, int attempt) {
  // splitmix64: every bit of the inode reaches every letter.
  std::uint64_t x = inode + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(attempt + 1);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  std::string name = kTempFilePrefix;
  for (std::size_t n = 0; n < kSuffixLength; ++n) {
    name += kLetters[x % kLetterCount];
    x /= kLetterCount;
  }
  return name;
}

// `prefix` and six random letters or digits.
std::string RandomName(std::string_view prefix) {
  unsigned char random[kSuffixLength] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No entropy at hand: the exclusive create still keeps names apart.
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(::random());
  }
  std::string name(prefix);
  for (unsigned char byte : random) name += kLetters[byte % kLetterCount];
  return name;
}

// An open-file-description lock: a cleanup that finds it held leaves the file
// alone, and it goes away by itself when the process dies.
bool Lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// "TALVE32" and six more: a name a replace's temporary file may have.
bool LooksTemporary(std::string_view name) {
  return name.size() == std::strlen(kTempFilePrefix) + kSuffixLength &&
         name.starts_with(kTempFilePrefix);
}

std::vector<std::string> TemporaryLookingNames(int folderFd) {
  std::vector<std::string> names;
  for (std::string& name : NamesInFolder(folderFd)) {
    if (LooksTemporary(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

int CreateExclusive(int folderFd, std::string_view prefix, std::string& name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = RandomName(prefix);
    int fd =
        openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool IsRewriteTemporary(std::string_view name, std::uint64_t inode) {
  if (name.size() != std::strlen(kTempFilePrefix) + kSuffixLength) return false;
  for (int attempt = 0; attempt < kDerivedNames; ++attempt) {
    if (name == DerivedName(inode, attempt)) return true;
  }
  return false;
}

bool IsRewriteTemporaryAt(int folderFd, const char* name) {
  std::string_view view(name);
  if (!LooksTemporary(view)) return false;
  struct stat info;
  return fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         IsRewriteTemporary(view, info.st_ino);
}

void RemoveLeftoverTemporaries(int folderFd) {
  for (const std::string& name : TemporaryLookingNames(folderFd)) {
    int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info, named;
    // A running replace holds a write lock on its file: the read lock fails.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
        IsRewriteTemporary(name, info.st_ino) && Lock(fd, F_RDLCK) &&
        fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == info.st_ino && named.st_dev == info.st_dev) {
      unlinkat(folderFd, name.c_str(), 0);
    }
    close(fd);
  }
}

int TempFile::Create(int folderFd) {
  Discard();
  folderFd_ = folderFd;
  fd_ = openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    unnamed_ = true;
    Lock(fd_, F_WRLCK);
    return 0;
  }
  if (!IsUnsupported(errno)) return errno;
  // No unnamed files here: a random name first, then at once the temporary
  // name of its inode, so that only an empty file can ever be left unmarked
  // (or, where even an exclusive rename is refused, the file keeps the random
  // name: a crash then leaves it for the user to remove).
  unnamed_ = false;
  fd_ = CreateExclusive(folderFd, kTempFilePrefix, name_);
  if (fd_ < 0) {
    int error = errno;
    name_.clear();
    return error;
  }
  Lock(fd_, F_WRLCK);
  struct stat info;
  if (fstat(fd_, &info) != 0) return 0;
  for (int attempt = 0; attempt < kDerivedNames; ++attempt) {
    std::string derived = DerivedName(info.st_ino, attempt);
    if (renameat2(folderFd, name_.c_str(), folderFd, derived.c_str(), RENAME_NOREPLACE) == 0) {
      name_ = derived;
      break;
    }
    if (errno != EEXIST) break;
  }
  return 0;
}

int TempFile::GiveTemporaryName() {
  if (!unnamed_) return 0;
  struct stat info;
  if (fstat(fd_, &info) != 0) return errno;
  int error = EEXIST;
  for (int attempt = 0; attempt < kDerivedNames && error == EEXIST; ++attempt) {
    error = LinkAs(DerivedName(info.st_ino, attempt));
  }
  return error;
}

int TempFile::LinkAs(const std::string& name) {
  if (fd_ < 0) return EBADF;
  if (unnamed_) {
    // Through /proc any user may name their own unnamed file; AT_EMPTY_PATH
    // needs a privilege (CAP_DAC_READ_SEARCH), and serves only where /proc is
    // missing. Without either, the file cannot be named and the rewrite fails
    // with the error, the old file untouched.
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        (errno != ENOENT || linkat(fd_, "", folderFd_, name.c_str(), AT_EMPTY_PATH) != 0)) {
      return errno;
    }
    unnamed_ = false;
    name_ = name;
    return 0;
  }
  if (renameat2(folderFd_, name_.c_str(), folderFd_, name.c_str(), RENAME_NOREPLACE) != 0) {
    return errno;
  }
  name_ = name;
  return 0;
}

int TempFile::LinkAsFresh() {
  struct stat info;
  if (fd_ < 0 || fstat(fd_, &info) != 0) return EBADF;
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    std::string name = RandomName(kTempFilePrefix);
    if (!IsRewriteTemporary(name, info.st_ino)) error = LinkAs(name);
  }
  return error;
}

int TempFile::Close() {
  int error = 0;
  if (fd_ >= 0 && close(fd_) != 0) error = errno;
  fd_ = -1;
  name_.clear();
  unnamed_ = false;
  return error;
}

void TempFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!name_.empty() && folderFd_ >= 0) unlinkat(folderFd_, name_.c_str(), 0);
  name_.clear();
  unnamed_ = false;
}

}  // namespace talve
