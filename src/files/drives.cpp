// Drives as the mount points of real file systems, each with its own folder.
#include "drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "checked_links.h"

namespace talve {
namespace {

// Kernel and service file systems that hold no user files.
constexpr std::array<std::string_view, 23> kPseudoTypes = {
    "proc",     "sysfs",     "cgroup",      "cgroup2",         "devpts",     "mqueue",
    "debugfs",  "tracefs",   "securityfs",  "pstore",          "bpf",        "configfs",
    "fusectl",  "hugetlbfs", "binfmt_misc", "autofs",          "rpc_pipefs", "nsfs",
    "devtmpfs", "efivarfs",  "selinuxfs",   "fuse.gvfsd-fuse", "fuse.portal"};

// The byte after the prefix must be a slash or the end of `path`. The root needs its own case
// because it already ends in the slash: for "/home" the general test would look at index 1, find
// 'h' and refuse.
bool IsUnder(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

bool IsPseudoMount(std::string_view type, std::string_view mountPoint) {
  if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end()) {
    return true;
  }
  // Whatever is mounted inside the kernel's own trees belongs to them.
  if (IsUnder(mountPoint, "/proc") || IsUnder(mountPoint, "/sys")) return true;
  // Memory file systems are judged by place: one on /dev/shm is dropped, one on /tmp stays a
  // drive.
  return (type == "tmpfs" || type == "ramfs") &&
         (IsUnder(mountPoint, "/run") || IsUnder(mountPoint, "/dev"));
}

// The mounts file writes space, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash not followed by three octal digits inside the field is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
      if (octal(i + 1) && octal(i + 2) && octal(i + 3)) {
        // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a space; the skip of 3 and the loop's own
        // step then pass all four characters.
        out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                 (field[i + 3] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The first `count` space-separated fields of a line.
std::vector<std::string_view> Fields(std::string_view line, std::size_t count) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (fields.size() < count) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A short line gives fewer than `count` fields, so the caller has to check the size before
    // indexing.
    if (i == line.size()) break;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::vector<std::string> RealMountPoints(std::string_view text) {
  std::vector<std::string> points;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string_view> fields = Fields(text.substr(begin, end - begin), 3);
    // Moved on before the checks below, so that a skipped line cannot be read again forever. After
    // a last line without a newline it becomes size + 1, which ends the loop too.
    begin = end + 1;
    if (fields.size() < 3) continue;
    // Unescaped only after the split, or a space in a mount point would cut the field in two.
    std::string mountPoint = Unescape(fields[1]);
    if (mountPoint.empty() || mountPoint[0] != '/') continue;
    if (IsPseudoMount(fields[2], mountPoint)) continue;
    points.push_back(std::move(mountPoint));
  }
  // std::unique drops only neighbours that are equal, so the sort must come first. The order also
  // settles the drive numbers: "/" before "/home" makes them 1 and 2.
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace

std::string DriveBoxText(const Drive& drive) { return "[-" + drive.mountPoint + "-]"; }

DriveTable& DriveTable::Instance() {
  // The initializer runs once even when several threads call first, and none sees the table before
  // its mounts are loaded.
  static DriveTable* table = [] {
    auto* created = new DriveTable;  // never destroyed: used until the process ends
    created->LoadSystemMounts();
    return created;
  }();
  return *table;
}

void DriveTable::LoadSystemMounts() {
  std::ifstream in("/proc/self/mounts", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LoadMounts(text);
  // Also reached when the text lists pseudo mounts only. The line passes the same filter and gives
  // drive 1 at "/".
  if (drives_.empty()) LoadMounts("rootfs / rootfs rw 0 0\n");
}

void DriveTable::LoadMounts(std::string_view mountsText) {
  std::vector<std::string> points = RealMountPoints(mountsText);
  std::lock_guard<std::mutex> lock(mutex_);
  drives_.clear();
  remembered_.clear();
  for (std::string& point : points) {
    // Copied here and moved on the next line, in that order. Both vectors grow together, so drive
    // n sits at index n - 1 in each.
    drives_.push_back(Drive{static_cast<int>(drives_.size()) + 1, point});
    remembered_.push_back(std::move(point));
  }
}

// The longest match wins whatever the order: for "/home/a", "/" matches with length 1, then
// "/home" replaces it with length 5. An empty path matches nothing and gives 0.
int DriveTable::DriveOfPath(std::string_view path) const {
  int best = 0;
  std::size_t bestLength = 0;
  for (const Drive& drive : drives_) {
    if (IsUnder(path, drive.mountPoint) && (best == 0 || drive.mountPoint.size() > bestLength)) {
      best = drive.number;
      bestLength = drive.mountPoint.size();
    }
  }
  return best;
}

int DriveTable::CurrentDrive() const { return DriveOfPath(CurrentFolder()); }

std::string DriveTable::RememberedFolder(int number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The test for less than 1 comes first, since a negative number cast to size_t would turn huge.
  if (number < 1 || static_cast<std::size_t>(number) > remembered_.size()) return {};
  return remembered_[number - 1];
}

// Takes mutex_ itself, and a std::mutex must not be locked twice by one thread, so callers must
// have released it. A folder on no drive is dropped, as its index would be -1.
void DriveTable::Remember(const std::string& folder) {
  int drive = DriveOfPath(folder);
  if (drive == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  remembered_[drive - 1] = folder;
}

int DriveTable::ChangeDrive(int number) {
  std::string target = RememberedFolder(number);
  if (target.empty()) return -1;
  // Read before chdir, after which it would name the new folder. Going from "/etc" on drive 1 to
  // drive 2 stores "/etc" at index 0, and only once chdir has succeeded.
  std::string left = CurrentFolder();
  int leftDrive = DriveOfPath(left);
  if (leftDrive == number) return 0;  // already there: the folder stays as it is
  if (chdir(target.c_str()) != 0) return -1;
  if (leftDrive != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    remembered_[leftDrive - 1] = left;
  }
  return 0;
}

int DriveTable::ChangeFolder(const std::string& path) {
  if (path.empty()) return -1;
  // A way that starts in a folder reached through another user's link
  // still runs through that link.
  const bool fromMarked = path[0] != '/' && CurrentFolderThroughForeignLink();
  // Entered by the descriptor the walk judged, so that the link judged is
  // the link followed.
  LinkWalk walk;
  int fd = walk.OpenFolder(AT_FDCWD, path);
  if (fd < 0) return -1;
  struct stat folder;
  const bool entered = fchdir(fd) == 0 && fstat(fd, &folder) == 0;
  close(fd);
  if (!entered) return -1;
  const std::string reached = CurrentFolder();
  if (walk.ForeignLink() || fromMarked) {
    // By identity and path, so that a folder made later with a freed inode
    // number is not taken for it.
    std::lock_guard<std::mutex> lock(mutex_);
    // The path comes from getcwd, as in CurrentFolderThroughForeignLink, so the two compare equal
    // byte for byte. Marking a folder again leaves the set unchanged.
    foreignLinkFolders_.insert({folder.st_dev, folder.st_ino, reached});
  }
  Remember(reached);
  return 0;
}

// The path is compared as text, so it must be spelled as it was when marked: with a trailing
// slash, stat finds the same folder but the lookup misses.
bool DriveTable::FolderThroughForeignLink(const std::string& path) const {
  struct stat folder;
  if (path.empty() || stat(path.c_str(), &folder) != 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return foreignLinkFolders_.count({folder.st_dev, folder.st_ino, path}) != 0;
}

void DriveTable::RecordReached(const JudgedFolder& reached) {
  const std::string& path = reached.folder->path;
  struct stat folder;
  // A folder that could not be opened has descriptor -1; fstat then fails and nothing is recorded.
  if (path.empty() || fstat(reached.folder->fd, &folder) != 0) return;
  if (reached.throughForeignLink) {
    std::lock_guard<std::mutex> lock(mutex_);
    foreignLinkFolders_.insert({folder.st_dev, folder.st_ino, path});
  }
  if (DriveOfPath(path) != CurrentDrive()) Remember(path);
}

// Looks up this exact folder, not its parents. A subfolder entered by a relative path has a mark
// of its own, because ChangeFolder asks here before it moves.
bool DriveTable::CurrentFolderThroughForeignLink() const {
  struct stat here;
  if (stat(".", &here) != 0) return false;
  const std::string path = CurrentFolder();
  std::lock_guard<std::mutex> lock(mutex_);
  return foreignLinkFolders_.count({here.st_dev, here.st_ino, path}) != 0;
}

std::string DriveTable::CurrentFolder() {
  // glibc sizes the buffer itself and falls back to walking up the tree when
  // the path is longer than the kernel will give.
  char* folder = getcwd(nullptr, 0);
  if (!folder) return {};
  std::string result(folder);
  std::free(folder);
  return result;
}

// Works on the text alone: from "/home/a", "../b//./c/" is joined to "/home/a/../b//./c/" and
// folds to "/home/b/c". A ".." after a link's name therefore drops that name, wherever the link
// leads.
std::string FullPath(std::string_view name) {
  std::string joined;
  if (name.empty() || name[0] != '/') {
    joined = DriveTable::CurrentFolder();
    if (joined.empty()) return {};
    joined += '/';
  }
  joined.append(name);
  // These are views into `joined`, which must stay unchanged until the result is built.
  std::vector<std::string_view> parts;
  std::string_view rest(joined);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." of the root is the root
      continue;
    }
    parts.push_back(part);
  }
  // Without this, "/.." would give an empty string, which means failure to the caller.
  if (parts.empty()) return "/";
  std::string result;
  for (std::string_view part : parts) {
    result += '/';
    result.append(part);
  }
  return result;
}

}  // namespace talve
