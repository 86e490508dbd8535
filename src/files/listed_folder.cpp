#include "listed_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "checked_links.h"
#include "drives.h"

namespace talve {

std::shared_ptr<const ListedFolder> ListedFolder::Here() {
  // O_PATH: enough to open the files below, whatever the folder's own mode.
  int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return std::make_shared<const ListedFolder>(fd, DriveTable::CurrentFolder());
}

std::shared_ptr<const ListedFolder> ListedFolder::Open(const std::string& folder) {
  int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string path;
  if (fd >= 0) {
    if (char* resolved = realpath(folder.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
  }
  return std::make_shared<const ListedFolder>(fd, std::move(path));
}

ListedFolder::~ListedFolder() {
  if (fd >= 0) close(fd);
}

bool OpenJudged(int base, const std::string& path, bool baseThroughForeignLink,
                JudgedFolder& judged) {
  if (path.empty()) return false;
  LinkWalk walk;
  int fd = walk.OpenFolder(base, path);
  if (fd < 0) return false;
  // O_PATH asks no right of the folder itself; entering it would have asked
  // for search permission, and nothing in it can be listed without.
  int inside = openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (inside < 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  close(inside);
  std::string full = PathOfFolder(fd);
  judged.folder = std::make_shared<const ListedFolder>(fd, std::move(full));
  judged.throughForeignLink = walk.ForeignLink() || (path[0] != '/' && baseThroughForeignLink);
  return true;
}

std::string PathOfFolder(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  ssize_t length = readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

}  // namespace talve
