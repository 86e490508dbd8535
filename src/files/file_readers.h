// The two readers of the walk. Both open regular files only, read-only, with
// O_NONBLOCK (a FIFO or device is never read), and keep bytes as they are.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "codepage.h"

namespace talve {

inline constexpr std::size_t kPieceCapacity = 2048;  // a piece holds at most 2047 bytes
inline constexpr std::size_t kPieceBytes = kPieceCapacity - 1;
// Bytes a cut may look at: the longest piece and the rest of a character of up
// to 4 bytes that starts on its last byte.
inline constexpr std::size_t kPieceLookahead = kPieceBytes + 3;
inline constexpr std::size_t kPieceIncomplete = static_cast<std::size_t>(-1);

// Length of the piece that starts at data[0]: up to and including the first
// line feed within 2047 bytes, else 2047 bytes cut back to the last character
// boundary (characters of the code page counted from data[0]), so that no
// piece ends inside a character. `available` bytes are readable; unless
// `atEnd` says nothing follows them, too few to decide give kPieceIncomplete.
// The search and the replace both cut here, so their line numbers agree.
std::size_t CutPiece(const char* data, std::size_t available, bool atEnd);
// The same with the characters of `kind` rather than of the process's code
// page: a file in another encoding is cut by its own characters.
std::size_t CutPiece(const char* data, std::size_t available, bool atEnd, CodePageKind kind);

// open(2) for a path of any length: a path longer than the kernel takes in one
// call (PATH_MAX) is opened folder by folder, each step relative to the last,
// as the walk reaches deep files. Returns the descriptor, or -1 with errno.
int OpenPath(const std::string& path, int flags, mode_t mode = 0);

// Bytes read in order, from a file or from a converted copy of one.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes (size at least 1); 0 at the end, -1 on a read error.
  virtual ssize_t Read(char* buffer, std::size_t size) = 0;
};

class BinaryReader : public ByteSource {
 public:
  BinaryReader() = default;
  ~BinaryReader() override;
  BinaryReader(const BinaryReader&) = delete;
  BinaryReader& operator=(const BinaryReader&) = delete;

  // Opens a regular file (symbolic links followed); false otherwise.
  bool Open(const std::string& path);
  // Takes ownership of an open descriptor (closed here even when this fails);
  // false unless it is a regular file. Reading goes on from its current offset.
  bool Adopt(int fd);
  // Reads up to `size` bytes; 0 at the end, -1 on a read error.
  ssize_t Read(char* buffer, std::size_t size) override;
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The open file's status as it was when it was opened.
  const struct stat& Status() const { return status_; }

 private:
  int fd_ = -1;
  struct stat status_ {};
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
  // Reads the bytes of `source` (a converted copy of a file), which must
  // outlive the reading; Close ends it.
  void ReadFrom(ByteSource& source);
  // The next piece into `piece` (kPieceCapacity bytes), as CutPiece cuts it,
  // NUL-terminated; CR and 0x1A are kept. NUL bytes are kept and counted.
  // Returns the piece's length in bytes, 0 at the end, -1 on a read error
  // (after the bytes read before it were given).
  ssize_t ReadPiece(char* piece);
  // The code page pieces are cut in; the process's until set.
  void SetCodePage(CodePageKind kind) { codePage_ = kind; }
  void Close();
  bool IsOpen() const { return source_ != nullptr; }

 private:
  // Reads until kPieceLookahead bytes are buffered or the file ends or fails.
  void Refill();

  BinaryReader file_;
  ByteSource* source_ = nullptr;  // file_ or the source read from, null when closed
  char* block_;                   // read-ahead block
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;   // nothing follows the buffered bytes
  bool failed_ = false;  // a read failed; reported once the buffered bytes are given
  CodePageKind codePage_ = CurrentCodePage();
};

}  // namespace talve
