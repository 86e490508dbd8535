// Read-only readers of regular files: raw blocks, and line pieces as the text
// mode of the walk and the replace reads them.
#include "file_readers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "codepage.h"

namespace talve {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

// Whether data[0, 8) holds only ASCII bytes, each a character of its own.
inline bool EightAsciiBytes(const char* data) {
  std::uint64_t word;
  std::memcpy(&word, data, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

inline bool IsUtf8Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// In UTF-8 a byte that continues no valid character before it starts one, so
// the cut is found from its end: only a valid character can span the cut.
std::size_t CutUtf8(const char* data, std::size_t available) {
  for (std::size_t back = 0; back < 4; ++back) {
    std::size_t at = kPieceBytes - back;
    if (IsUtf8Continuation(data[at])) continue;
    // The character starting here ends past the cut only when it is valid.
    return back > 0 && CharLengthIn(CodePageKind::Utf8, data + at, available - at) > back
               ? at
               : kPieceBytes;
  }
  return kPieceBytes;  // stray continuation bytes are characters of their own
}

// The last character boundary at or below 2047, characters counted from
// data[0]; `available` bytes are readable (at least 2047, or all there is).
std::size_t CutAtCharacter(CodePageKind kind, const char* data, std::size_t available) {
  switch (kind) {
    case CodePageKind::SingleByte:
      return kPieceBytes;
    case CodePageKind::Utf8:
      return CutUtf8(data, available);
    case CodePageKind::Cp932:
    case CodePageKind::EucJp:
      break;
  }
  // Trail bytes look like lead or single bytes here: walk from the start.
  std::size_t at = 0;
  while (at + 8 <= kPieceBytes && EightAsciiBytes(data + at)) at += 8;
  while (at < kPieceBytes) {
    std::size_t next = at + CharLengthIn(kind, data + at, available - at);
    if (next > kPieceBytes) break;
    at = next;
  }
  return at;
}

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

std::size_t CutPiece(const char* data, std::size_t available, bool atEnd) {
  return CutPiece(data, available, atEnd, CurrentCodePage());
}

std::size_t CutPiece(const char* data, std::size_t available, bool atEnd, CodePageKind kind) {
  std::size_t window = std::min(available, kPieceBytes);
  if (const void* lineFeed = std::memchr(data, '\n', window)) {
    return static_cast<std::size_t>(static_cast<const char*>(lineFeed) - data) + 1;
  }
  if (available <= kPieceBytes && atEnd) return available;
  if (available < kPieceLookahead && !atEnd) return kPieceIncomplete;
  return CutAtCharacter(kind, data, std::min(available, kPieceLookahead));
}

BinaryReader::~BinaryReader() { Close(); }

bool BinaryReader::Open(const std::string& path) {
  Close();
  // O_NONBLOCK: should the name be a FIFO, opening it must not wait for a
  // writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  return Adopt(fd);
}

bool BinaryReader::Adopt(int fd) {
  Close();
  if (fd < 0) return false;
  // Checked on the descriptor, so a name swapped after the check cannot matter.
  if (fstat(fd, &status_) != 0 || !S_ISREG(status_.st_mode)) {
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
  if (!file_.Open(path)) return false;
  source_ = &file_;
  return true;
}

bool TextReader::Adopt(int fd) {
  Close();
  if (!file_.Adopt(fd)) return false;
  source_ = &file_;
  return true;
}

void TextReader::ReadFrom(ByteSource& source) {
  Close();
  source_ = &source;
}

ssize_t TextReader::ReadPiece(char* piece) {
  piece[0] = '\0';
  if (!source_) return -1;
  if (end_ - begin_ < kPieceLookahead) Refill();
  if (begin_ == end_) return failed_ ? -1 : 0;
  // After a failed read the buffered bytes are all there is.
  std::size_t length = CutPiece(block_ + begin_, end_ - begin_, atEnd_ || failed_, codePage_);
  std::memcpy(piece, block_ + begin_, length);
  piece[length] = '\0';
  begin_ += length;
  return static_cast<ssize_t>(length);
}

void TextReader::Refill() {
  std::memmove(block_, block_ + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < kPieceLookahead && !atEnd_ && !failed_) {
    ssize_t got = source_->Read(block_ + end_, kBlockSize - end_);
    if (got < 0) failed_ = true;
    if (got == 0) atEnd_ = true;
    if (got > 0) end_ += static_cast<std::size_t>(got);
  }
}

void TextReader::Close() {
  source_ = nullptr;
  file_.Close();
  begin_ = end_ = 0;
  atEnd_ = false;
  failed_ = false;
}

}  // namespace talve
