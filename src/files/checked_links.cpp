#include "checked_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "path_parts.h"

namespace talve {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows

// The text of the link open (O_PATH, not followed) as `fd`: the text of the
// very link whose owner was looked at, however the name changes meanwhile.
bool ReadLinkText(int fd, std::string& text) {
  char target[PATH_MAX];
  ssize_t length = readlinkat(fd, "", target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return false;
  text.assign(target, static_cast<std::size_t>(length));
  return true;
}

// The kernel's own rule for a link in a sticky world-writable folder: one it
// would refuse to follow is not followed by hand either.
bool KernelRefuses(int folderFd, uid_t linkOwner) {
  struct stat folder;
  if (fstat(folderFd, &folder) != 0) return true;
  const mode_t sticky = S_ISVTX | S_IWOTH;
  return (folder.st_mode & sticky) == sticky && linkOwner != geteuid() &&
         linkOwner != folder.st_uid;
}

}  // namespace

bool MayFollowLink(uid_t linkOwner, uid_t targetOwner) {
  // A link of root's is part of the system (a home folder moved to another
  // disk, say), never another user's trap.
  return linkOwner == geteuid() || linkOwner == targetOwner || linkOwner == 0;
}

int LinkWalk::OpenFolder(int base, std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  int fd = absolute ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                    : openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string part(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (!Step(fd, part)) {
      int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
  }
  return fd;
}

// From the folder `fd` into its entry `name`: `fd` is replaced by the folder
// reached, a link being followed by hand and judged.
bool LinkWalk::Step(int& fd, const std::string& name) {
  int next = name == ".." ? openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC)
                          : openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (next < 0) return false;
  struct stat info;
  if (fstat(next, &info) != 0) {
    close(next);
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    std::string text;
    bool read = ReadLinkText(next, text);
    close(next);
    if (!read) {
      errno = ENOENT;
      return false;
    }
    if (++hops_ > kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    if (KernelRefuses(fd, info.st_uid)) {
      errno = EACCES;
      return false;
    }
    // Relative to the folder that holds the link, as the kernel reads it.
    next = OpenFolder(fd, text);
    if (next < 0) return false;
    struct stat target;
    if (fstat(next, &target) != 0) {
      close(next);
      return false;
    }
    if (!MayFollowLink(info.st_uid, target.st_uid)) foreign_ = true;
  } else if (!S_ISDIR(info.st_mode)) {
    close(next);
    errno = ENOTDIR;
    return false;
  }
  close(fd);
  fd = next;
  return true;
}

bool LinkWalk::FollowEntry(int& folderFd, std::string& name) {
  entryLinkOwners_.clear();
  entryRefused_ = false;
  while (true) {
    int fd = openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;  // nothing to follow: opening it will tell
    struct stat info;
    if (fstat(fd, &info) != 0) {
      close(fd);
      return false;
    }
    if (!S_ISLNK(info.st_mode)) {
      close(fd);
      return true;
    }
    std::string text;
    bool read = ReadLinkText(fd, text);
    close(fd);
    if (!read || ++hops_ > kMaxLinkHops) return false;
    entryLinkOwners_.push_back(info.st_uid);
    if (KernelRefuses(folderFd, info.st_uid)) entryRefused_ = true;
    std::size_t slash = text.rfind('/');
    if (slash != std::string::npos) {
      int next = OpenFolder(folderFd, FolderOf(text));
      if (next < 0) return false;
      close(folderFd);
      folderFd = next;
      text.erase(0, slash + 1);
    }
    if (text.empty() || text == "." || text == "..") return false;
    name = text;
  }
}

bool LinkWalk::EntryLinksMayLeadTo(uid_t owner) const {
  return !entryRefused_ &&
         std::all_of(entryLinkOwners_.begin(), entryLinkOwners_.end(),
                     [owner](uid_t linkOwner) { return MayFollowLink(linkOwner, owner); });
}

}  // namespace talve
