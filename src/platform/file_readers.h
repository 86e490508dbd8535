// The two readers of the walk. Both open regular files only, read-only, with
// O_NONBLOCK (a FIFO or device is never read), and keep bytes as they are.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace talve {

inline constexpr std::size_t kPieceCapacity = 2048;  // a piece holds at most 2047 bytes

// open(2) for a path of any length: a path longer than the kernel takes in one
// call (PATH_MAX) is opened folder by folder, each step relative to the last,
// as the walk reaches deep files. Returns the descriptor, or -1 with errno.
int OpenPath(const std::string& path, int flags, mode_t mode = 0);

class BinaryReader {
 public:
  BinaryReader() = default;
  ~BinaryReader();
  BinaryReader(const BinaryReader&) = delete;
  BinaryReader& operator=(const BinaryReader&) = delete;

  // Opens a regular file (symbolic links followed); false otherwise.
  bool Open(const std::string& path);
  // Takes ownership of an open descriptor (closed here even when this fails);
  // false unless it is a regular file. Reading goes on from its current offset.
  bool Adopt(int fd);
  // Reads up to `size` bytes; 0 at the end, -1 on a read error.
  ssize_t Read(char* buffer, std::size_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

class TextReader {
 public:
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool Open(const std::string& path);
  // Adopts an already open descriptor (the replace reads the file it checked),
  // as BinaryReader::Adopt does.
  bool Adopt(int fd);
  // The next piece into `piece` (kPieceCapacity bytes): at most 2047 bytes, up
  // to and including the next line feed, NUL-terminated; CR and 0x1A are kept.
  // NUL bytes are kept and counted. Returns the piece's length in bytes, 0 at
  // the end, -1 on a read error (after the bytes read before it were given).
  ssize_t ReadPiece(char* piece);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  BinaryReader file_;
  char* block_;  // read-ahead block
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;  // a read failed; the next ReadPiece reports it
};

}  // namespace talve
