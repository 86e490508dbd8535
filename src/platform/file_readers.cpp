// Read-only readers of regular files: raw blocks, and line pieces as the text
// mode of the walk and the replace reads them.
#include "platform/file_readers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace talve {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

int OpenPath(const std::string& path, int flags, mode_t mode) {
  int base = AT_FDCWD;
  std::size_t start = 0;
  // Each step takes as many whole folders as fit into one call.
  while (path.size() - start >= PATH_MAX) {
    std::size_t cut = path.rfind('/', start + PATH_MAX - 1);
    if (cut == std::string::npos || cut < start) {
      errno = ENAMETOOLONG;
      break;
    }
    if (cut == start && start > 0) {  // an empty name between two slashes
      start = cut + 1;
      continue;
    }
    std::string step = cut == start ? std::string("/") : path.substr(start, cut - start);
    int next = openat(base, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int error = errno;
    if (base != AT_FDCWD) close(base);
    if (next < 0) {
      errno = error;
      return -1;
    }
    base = next;
    start = cut + 1;
  }
  int fd = path.size() - start >= PATH_MAX ? -1 : openat(base, path.c_str() + start, flags, mode);
  int error = errno;
  if (base != AT_FDCWD) close(base);
  errno = error;
  return fd;
}

BinaryReader::~BinaryReader() { Close(); }

bool BinaryReader::Open(const std::string& path) {
  Close();
  // O_NONBLOCK: should the name be a FIFO, opening it must not wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  return Adopt(fd);
}

bool BinaryReader::Adopt(int fd) {
  Close();
  if (fd < 0) return false;
  struct stat info;
  // Checked on the descriptor, so a name swapped after the check cannot matter.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

ssize_t BinaryReader::Read(char* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  while (true) {
    ssize_t got = read(fd_, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

void BinaryReader::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

TextReader::TextReader() : block_(new char[kBlockSize]) {}

TextReader::~TextReader() { delete[] block_; }

bool TextReader::Open(const std::string& path) {
  Close();
  return file_.Open(path);
}

bool TextReader::Adopt(int fd) {
  Close();
  return file_.Adopt(fd);
}

ssize_t TextReader::ReadPiece(char* piece) {
  piece[0] = '\0';
  if (!file_.IsOpen() || failed_) return -1;
  std::size_t length = 0;
  while (length < kPieceCapacity - 1) {
    if (begin_ == end_) {
      ssize_t got = file_.Read(block_, kBlockSize);
      if (got < 0) {
        failed_ = true;
        if (length == 0) return -1;
        break;
      }
      if (got == 0) break;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    std::size_t room = kPieceCapacity - 1 - length;
    std::size_t take = std::min(room, end_ - begin_);
    const char* start = block_ + begin_;
    const void* lineFeed = std::memchr(start, '\n', take);
    if (lineFeed) take = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - start) + 1;
    std::memcpy(piece + length, start, take);
    length += take;
    begin_ += take;
    if (lineFeed) break;
  }
  piece[length] = '\0';
  return static_cast<ssize_t>(length);
}

void TextReader::Close() {
  file_.Close();
  begin_ = end_ = 0;
  failed_ = false;
}

}  // namespace talve
