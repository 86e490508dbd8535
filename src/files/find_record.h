// The record that a folder listing gives for each entry. Lives in memory only.
#pragma once

#include <cstdint>
#include <string>

namespace talve {

inline constexpr std::uint32_t kAttrReadOnly = 0x01;  // the user may not write it
inline constexpr std::uint32_t kAttrHidden = 0x02;    // name begins with "."
inline constexpr std::uint32_t kAttrSystem = 0x04;    // neither regular file nor folder
inline constexpr std::uint32_t kAttrFolder = 0x10;
inline constexpr std::uint32_t kAttrRegularFile = 0x20;  // where the archive bit was
inline constexpr std::uint32_t kAttrLink = 0x400;        // a symbolic link

struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

struct FindRecord {
  std::uint32_t attributes = 0;
  FileTime createTime;  // birth time where the file system keeps one, else 0
  FileTime accessTime;
  FileTime writeTime;
  FileTime changeTime;  // status-change time, for the replace's change check
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;  // bare name, raw bytes as the file system holds them
};

}  // namespace talve
