// Private copies of archive members for the programs a hit opens in, which
// need a file by name: one folder of the user's alone (0700) under
// $XDG_RUNTIME_DIR or the temporary folder, each copy read-only, all removed
// when the program's dialog closes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "archive_names.h"

namespace talve {

class MemberCopies {
 public:
  // The process's; used on the user-interface thread.
  static MemberCopies& Instance();
  MemberCopies() = default;
  ~MemberCopies() { RemoveAll(); }
  MemberCopies(const MemberCopies&) = delete;
  MemberCopies& operator=(const MemberCopies&) = delete;

  // The path of a copy of member `index` (named `name`; empty for a
  // compressed single file's text) of `archivePath`, made now or earlier;
  // "" when it cannot be made (the archive changed, the member cannot be
  // read or expands too far, no private folder).
  std::string CopyOf(const std::string& archivePath, std::uint32_t index, const std::string& name);
  // Removes every copy and the private folder.
  void RemoveAll();
  // The private folder, "" before the first copy.
  const std::string& Folder() const { return folder_; }

 private:
  bool MakeFolder();
  bool Extract(const std::string& archivePath, PackKind kind, std::uint32_t index,
               const std::string& name, int outFd);

  std::string folder_;  // with a trailing "/"
  int folderFd_ = -1;
  std::uint32_t made_ = 0;
  std::map<std::tuple<std::string, std::uint32_t, std::string>, std::string> copies_;
};

}  // namespace talve
