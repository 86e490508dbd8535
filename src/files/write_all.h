// Writing a whole buffer to a file descriptor, reading one to its end, and
// the stamp that tells whether a file changed since it was read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace talve {

// Writes all `size` bytes of `data` to `fd`, retrying after signals and short
// writes. Returns 0, or the errno of the failed write; a write that stores
// nothing counts as a full disk (ENOSPC), since it would never finish.
int WriteAll(int fd, const void* data, std::size_t size);

// Takes one block of bytes read; false stops the reading.
using ReadBlockSink = std::function<bool(const char* data, std::size_t size)>;

// Hands every byte of `fd` from `offset` to its end to `take`, in blocks of
// at most `blockSize` bytes, retrying after signals. Reads by position, so
// the descriptor's own offset stays. Returns 0 (also when `take` stopped),
// or the errno of the failed read.
int ReadAll(int fd, const ReadBlockSink& take, std::uint64_t offset = 0,
            std::size_t blockSize = 64 * 1024);

// Reads `size` bytes of `fd` into `into`, fewer only at the end of the file,
// retrying after signals and short reads: by position from `offset`, or with
// kOwnOffset from the descriptor's own offset, which then moves on. How many
// bytes it read, or -1 (errno set) on a read error.
inline constexpr std::int64_t kOwnOffset = -1;
ssize_t ReadUpTo(int fd, char* into, std::size_t size, std::int64_t offset = kOwnOffset);

// Copies every byte of `from` (from offset 0, its own offset left alone) to
// the end of `to`; `copied` is how many bytes were written. Returns 0, or the
// errno of the failed read or write.
int CopyAll(int from, int to, std::uint64_t& copied);

// Which file a name stood for and its state: equal stamps, the same file with
// the same content, as far as its status tells.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of a file that exists, from its status.
FileStamp StampOf(const struct stat& status);

}  // namespace talve
