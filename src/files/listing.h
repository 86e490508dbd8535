// Folder listing with wildcard patterns, on raw bytes (every name is listed).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "find_record.h"

namespace talve {

// `*` and `?` against a name, ASCII letter case ignored. "*.*" and "*" match
// every name; a pattern ending in ".*" also matches names without a dot. `?`
// stands for one character of the code page, and no match splits a character.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The entries of one listing as the walk keeps them: each name with its kind
// and nothing more, packed, so that a folder of a million files stays small.
// The full record of an entry is made (StatEntry) only where it is needed.
class FolderEntries {
 public:
  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  // The bare name of entry i, NUL-terminated.
  const char* Name(std::size_t i) const;
  std::string_view NameView(std::size_t i) const { return {Name(i), entries_[i].nameLength}; }
  // The kind bits of its record: kAttrFolder, kAttrRegularFile or kAttrSystem,
  // with kAttrLink for a symbolic link (the kind is its target's).
  std::uint32_t Attributes(std::size_t i) const;
  // Keeps only the entries whose attributes include all of `attributes`.
  void KeepOnly(std::uint32_t attributes);
  // Adds an entry; `name` holds at most 255 bytes, as every file system name does.
  void Add(std::string_view name, std::uint32_t attributes);
  // Name order: ASCII letter case ignored, then bytes.
  void Sort();

 private:
  struct Entry {
    // The name's first 8 bytes lowercased A-Z, big-endian and padded with
    // zeros: the sort compares these rather than the names (it borrows the
    // field for later bytes meanwhile).
    std::uint64_t key;
    std::uint32_t chunk;
    std::uint16_t offset;
    std::uint8_t nameLength;
    std::uint8_t kind;  // kind bits, and kFoldedCopy
  };
  // The name lowercased A-Z: the copy stored after the name where it differs.
  const char* Folded(const Entry& entry) const;
  void SortAlike(std::size_t begin, std::size_t end, std::size_t from);
  const char* NameOf(const Entry& entry) const { return chunks_[entry.chunk].get() + entry.offset; }
  std::vector<Entry> entries_;
  // Names live in fixed chunks, so that growing never copies them.
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunkUsed_ = 0;
  std::size_t chunkBytes_ = 0;  // of the last chunk
};

enum class DotEntries { kListed, kLeftOut };

// Every entry of the open folder `fd` ("." and ".." left out) with its kind,
// in name order: read once with getdents64, so that one listing serves
// every pattern and the subfolders. The kind comes from the listing's type;
// only a symbolic link whose name `wantsLinkKind` accepts, or an entry of a
// file system that gives no type, costs a stat. A link not looked through
// has kAttrLink alone. `fd` stays open and its offset is left at the end.
// False when the folder cannot be read; what was listed before a read error
// is kept.
bool ListWholeFolder(int fd, FolderEntries& entries,
                     const std::function<bool(std::string_view)>& wantsLinkKind);

// Names and kinds of the entries of `folder` that match `pattern`, in name
// order, "." and ".." included unless left out (the walk needs neither);
// otherwise as ListFolder. Empty when the folder cannot be read or nothing
// matches.
FolderEntries ListEntries(std::string_view pattern, const std::string& folder = ".",
                          DotEntries dots = DotEntries::kListed);
// The same for the folder open as `folderFd` (an O_PATH descriptor will do),
// whatever the current folder is.
FolderEntries ListEntriesAt(int folderFd, std::string_view pattern,
                            DotEntries dots = DotEntries::kListed);

// Entries of `folder` (relative to the current folder, or absolute) whose names
// match `pattern`, in name order (ASCII case ignored, then bytes), "." and ".."
// included (a root folder has no ".."). Symbolic links are followed for the
// type, size and times and carry kAttrLink; a broken link is kAttrLink |
// kAttrSystem. Empty when the folder cannot be read or nothing matches.
std::vector<FindRecord> ListFolder(std::string_view pattern, const std::string& folder = ".");

// The record of one bare name in `folder`, as ListFolder gives it; false when
// there is no such entry (or `name` is empty or holds a "/").
bool StatEntry(const std::string& folder, const std::string& name, FindRecord& record);
// The same for a name in the folder open as `folderFd`, whatever the
// current folder is.
bool StatEntryAt(int folderFd, const std::string& name, FindRecord& record);

// The record of a listed regular file, open as `fd`, whose status `opened`
// was taken from that descriptor: kind bits as listed (`listedKind`), hidden
// by its name, read-only as the kernel answers for `name` in `folderFd`, the
// birth time asked of the descriptor, size, identity and times from
// `opened`. Costs two calls, so it is made for files with hits only.
void RecordOpenedFile(int folderFd, const std::string& name, std::uint32_t listedKind, int fd,
                      const struct stat& opened, FindRecord& record);

// True for a folder on a pseudo file system (proc, sysfs, devtmpfs, cgroup, ...),
// which the walk never enters.
bool IsPseudoFileSystemFolder(const std::string& path);
// The same for an open file or folder, which the walk never reads.
bool IsOnPseudoFileSystem(int fd);

// The folders something is mounted on, as /proc/self/mountinfo names them:
// only there can a walk that follows no link reach another file system.
// False when the table cannot be read.
bool ReadMountPoints(std::vector<std::string>& mountPoints);

}  // namespace talve
