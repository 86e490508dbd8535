// An open folder the walk lists, and a folder opened as entering it would
// judge it, without entering it.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace talve {

// A folder whose files are being searched, shared by the files listed in it
// until the last of them is committed: the walk moves on to other folders
// meanwhile.
struct ListedFolder {
  // Takes the current folder: a descriptor of it and its full path.
  static std::shared_ptr<const ListedFolder> Here();
  // Takes `folder` (absolute, or relative to the current folder): a
  // descriptor of it and its full path with links resolved, as the current
  // folder's would read after moving there. fd -1 when it cannot be opened.
  static std::shared_ptr<const ListedFolder> Open(const std::string& folder);
  ListedFolder(int fd, std::string path) : fd(fd), path(std::move(path)) {}
  ~ListedFolder();
  ListedFolder(const ListedFolder&) = delete;
  ListedFolder& operator=(const ListedFolder&) = delete;

  int fd;            // -1 when the folder could not be opened
  std::string path;  // empty when it could not be read
};

struct JudgedFolder {
  std::shared_ptr<const ListedFolder> folder;
  // Reached through a symbolic link MayFollowLink refuses, or by a relative
  // way from a folder that was: a replace writes nothing found under it.
  bool throughForeignLink = false;
};

// Opens the folder `path`, relative to `base` (AT_FDCWD or a folder
// descriptor) unless absolute, each link on the way judged; a relative way
// from a base reached through another user's link still runs through it.
// False, with errno, when the folder cannot be opened or the user may not
// search it (as entering it would have refused).
bool OpenJudged(int base, const std::string& path, bool baseThroughForeignLink,
                JudgedFolder& judged);

// The full path of the open folder `fd`, as the current folder's would read
// after moving there; empty when it cannot be read.
std::string PathOfFolder(int fd);

}  // namespace talve
