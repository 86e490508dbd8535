// Recognising kernel pseudo file systems, whose folders the walk never enters
// and whose files it never reads.
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <fstream>
#include <sstream>

#include "listing.h"

namespace talve {
namespace {

bool IsPseudoMagic(unsigned long magic) {
  switch (magic) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case 0x62656570:  // configfs
    case 0x19800202:  // mqueue
    case 0x65735543:  // fusectl
    case HUGETLBFS_MAGIC:
    case BINFMTFS_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case NSFS_MAGIC:
    case 0x67596969:  // rpc_pipefs
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
      return true;
    default:
      return false;
  }
}

// devtmpfs reports itself as tmpfs: recognise it as the file system of /dev.
bool IsDevTmpfs(dev_t device) {
  struct stat dev;
  return stat("/dev", &dev) == 0 && device == dev.st_dev;
}

// The table writes a space, tab, line feed and backslash as \ and three
// octal digits.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

}  // namespace

bool ReadMountPoints(std::vector<std::string>& mountPoints) {
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return false;
  mountPoints.clear();
  std::string line;
  while (std::getline(table, line)) {
    // mount id, parent id, device, root, mount point, ...
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (fields >> id >> parent >> device >> root >> point) mountPoints.push_back(Unescaped(point));
  }
  return !mountPoints.empty();
}

bool IsPseudoFileSystemFolder(const std::string& path) {
  struct statfs info;
  if (statfs(path.c_str(), &info) != 0) return false;
  if (IsPseudoMagic(static_cast<unsigned long>(info.f_type))) return true;
  if (static_cast<unsigned long>(info.f_type) != TMPFS_MAGIC) return false;
  struct stat folder;
  return stat(path.c_str(), &folder) == 0 && IsDevTmpfs(folder.st_dev);
}

bool IsOnPseudoFileSystem(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  if (IsPseudoMagic(static_cast<unsigned long>(info.f_type))) return true;
  if (static_cast<unsigned long>(info.f_type) != TMPFS_MAGIC) return false;
  struct stat file;
  return fstat(fd, &file) == 0 && IsDevTmpfs(file.st_dev);
}

}  // namespace talve
