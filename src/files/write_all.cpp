/*
 * Repeats the system's read and write calls until a whole buffer or file has gone through, so that
 * callers need not handle partial transfers. CopyAll joins the two directions: ReadAll hands each
 * block to a callback that passes it to WriteAll, and a failed write ends the reading. StampOf
 * stands apart and turns a status into a value that can be compared.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace talve {

int WriteAll(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t put = write(fd, next, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    next += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

int ReadAll(int fd, const ReadBlockSink& take, std::uint64_t offset, std::size_t blockSize) {
  // A `blockSize` of 0 becomes 1: a read into an empty buffer returns 0, which would pass for the
  // end of the file.
  std::vector<char> block(blockSize > 0 ? blockSize : 1);
  while (true) {
    ssize_t got = pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    offset += static_cast<std::uint64_t>(got);
    if (!take(block.data(), static_cast<std::size_t>(got))) return 0;
  }
}

ssize_t ReadUpTo(int fd, char* into, std::size_t size, std::int64_t offset) {
  std::size_t have = 0;
  while (have < size) {
    // With `offset` 100 and 30 bytes already in, the next pread starts at 130.
    ssize_t got = offset == kOwnOffset
                      ? read(fd, into + have, size - have)
                      : pread(fd, into + have, size - have, static_cast<off_t>(offset + have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(have);
}

int CopyAll(int from, int to, std::uint64_t& copied) {
  copied = 0;
  int writeError = 0;
  int readError = ReadAll(from, [&](const char* data, std::size_t size) {
    writeError = WriteAll(to, data, size);
    if (writeError == 0) copied += size;
    return writeError == 0;
  });
  // ReadAll returns 0 when the callback stops it, so a write error reaches the caller only through
  // `writeError`.
  return readError != 0 ? readError : writeError;
}

FileStamp StampOf(const struct stat& status) {
  return {true,
          static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size),
          status.st_mtim.tv_sec,
          status.st_mtim.tv_nsec,
          status.st_ctim.tv_sec,
          status.st_ctim.tv_nsec};
}

}  // namespace talve
