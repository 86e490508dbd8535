// The temporary files of a replace: filled without a name where the file
// system allows it (O_TMPFILE), named only when complete, and locked while
// open, so that a crash leaves either nothing or a file whose name marks it as
// a leftover that the walk passes over and a later replace removes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace talve {

inline constexpr const char* kTempFilePrefix = "TALVE32";

// True when `name` is the temporary name that a file with inode `inode` gets
// ("TALVE32" and six letters derived from the inode). A user's file with such
// a name and that very inode is as good as impossible.
bool IsRewriteTemporary(std::string_view name, std::uint64_t inode);
// The same for the entry `name` of the open folder `folderFd`; only a name of
// that shape costs a look at its inode.
bool IsRewriteTemporaryAt(int folderFd, const char* name);

// Creates a fresh file, mode 0600, named `prefix` and six random letters or
// digits, in `folderFd`, never through a link and never reusing a name; its
// descriptor with the name in `name`, or -1 with errno.
int CreateExclusive(int folderFd, std::string_view prefix, std::string& name);

// Removes, in `folderFd`, the temporary files that no running replace holds.
void RemoveLeftoverTemporaries(int folderFd);

class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { Discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates an empty file, mode 0600, in `folderFd` (borrowed: it must stay
  // open while this lives): unnamed, or where the file system cannot do that,
  // under its temporary name at once. Returns 0 or errno.
  int Create(int folderFd);
  int Fd() const { return fd_; }
  // The name it has now ("" while it has none).
  const std::string& Name() const { return name_; }
  // Gives an unnamed file its temporary name. Returns 0 or errno.
  int GiveTemporaryName();
  // Gives the file `name` in its folder, never replacing a file there (EEXIST).
  // Returns 0 or errno.
  int LinkAs(const std::string& name);
  // The same under a fresh random name that no cleanup takes for a leftover.
  int LinkAsFresh();
  // The file's name has been moved elsewhere (renamed over another file).
  void NameMoved() { name_.clear(); }
  // Closes the file and keeps it under the name it has.
  int Close();
  // Closes the file and removes its name, if any.
  void Discard();

 private:
  int folderFd_ = -1;
  int fd_ = -1;
  bool unnamed_ = false;
  std::string name_;
};

}  // namespace talve
