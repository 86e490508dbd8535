// Folder listing with wildcard patterns, on raw bytes (every name is listed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/find_record.h"

namespace talve {

// `*` and `?` against a name, ASCII letter case ignored. "*.*" and "*" match
// every name; a pattern ending in ".*" also matches names without a dot. `?`
// stands for one character of the code page, and no match splits a character.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Entries of `folder` (relative to the current folder, or absolute) whose names
// match `pattern`, in name order (ASCII case ignored, then bytes), "." and ".."
// included. Symbolic links are followed for the type, size and times and carry
// kAttrLink; a broken link is kAttrLink | kAttrSystem. Empty when the folder
// cannot be read or nothing matches.
std::vector<FindRecord> ListFolder(std::string_view pattern, const std::string& folder = ".");

// The record of one bare name in `folder`, as ListFolder gives it; false when
// there is no such entry (or `name` is empty or holds a "/").
bool StatEntry(const std::string& folder, const std::string& name, FindRecord& record);

// True for a folder on a pseudo file system (proc, sysfs, devtmpfs, cgroup, ...),
// which the walk never enters.
bool IsPseudoFileSystemFolder(const std::string& path);
// The same for an open file or folder, which the walk never reads.
bool IsOnPseudoFileSystem(int fd);

}  // namespace talve
