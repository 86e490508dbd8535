// Drives are the mount points of real file systems, numbered from 1 in sorted
// order. Each drive remembers its own current folder (at first its mount point).
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "listed_folder.h"

namespace talve {

struct Drive {
  int number = 0;          // 1, 2, ...
  std::string mountPoint;  // "/", "/home", ...
};

// The drive-box text of a drive: "[-" + mount point + "-]".
std::string DriveBoxText(const Drive& drive);

class DriveTable {
 public:
  // The process-wide table, read from /proc/self/mounts on first use.
  static DriveTable& Instance();

  // Replaces the table from text in /proc/self/mounts form (for tests): real
  // file systems only, each mount point once, sorted by bytes, numbered from 1.
  // Every drive's remembered folder starts again at its mount point.
  void LoadMounts(std::string_view mountsText);
  // Reads /proc/self/mounts again; just "/" when it cannot be read.
  void LoadSystemMounts();

  const std::vector<Drive>& Drives() const { return drives_; }

  // The drive whose mount point is the longest prefix of the current folder.
  int CurrentDrive() const;
  // Makes `number` current: moves to its remembered folder, remembering the
  // folder left for the drive left. 0 on success; -1 for an unknown number or
  // a folder that cannot be entered (nothing changes then).
  int ChangeDrive(int number);
  // chdir that also records the folder reached as its drive's folder. 0 on
  // success, -1 on failure. A folder reached through a symbolic link that
  // MayFollowLink refuses, or by a relative path from such a folder, is
  // marked as such for the rest of the process.
  int ChangeFolder(const std::string& path);
  // True when the current folder is one ChangeFolder has marked: a replace
  // writes nothing found under it.
  bool CurrentFolderThroughForeignLink() const;
  // The same for the folder `path`, wherever the current folder is.
  bool FolderThroughForeignLink(const std::string& path) const;
  // What ChangeFolder leaves behind on reaching `reached`, without entering
  // it: the mark when it was reached through another user's link, and the
  // folder remembered as its drive's unless that is the current drive, whose
  // folder stays the current one.
  void RecordReached(const JudgedFolder& reached);
  // The folder remembered for drive `number`; empty for an unknown number.
  std::string RememberedFolder(int number) const;
  // Full path of the current folder (never cut); empty if it cannot be read.
  static std::string CurrentFolder();

  // The drive whose mount point is the longest prefix of `path`; 0 if none.
  // Whole path components count: "/home" holds "/home/a", not "/homework".
  int DriveOfPath(std::string_view path) const;

 private:
  DriveTable() = default;
  void Remember(const std::string& folder);
  mutable std::mutex mutex_;  // remembered_ and the marks: the walk's thread and the dialog's
  std::vector<Drive> drives_;
  std::vector<std::string> remembered_;  // index = number - 1
  // Device, inode and path of the folders reached through another user's link.
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> foreignLinkFolders_;
};

// `name` made absolute against the current folder, with "." and ".." segments
// and doubled slashes folded and no trailing "/" (but "/" itself); links are not
// resolved, nothing is cut. Empty when the current folder cannot be read.
std::string FullPath(std::string_view name);

}  // namespace talve
