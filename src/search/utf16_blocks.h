// A UTF-16 file read as its UTF-8 copy, block by block, so that the scan
// matches it as UTF-8 text with the same line numbers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "file_readers.h"

namespace talve {

// Whether the file behind `fd` is UTF-16 text after its 2-byte byte order
// mark: an even number of bytes and no surrogate without its partner. Reads
// the file with pread, so the descriptor's offset stays.
bool IsUtf16Text(int fd, bool bigEndian);

class Utf16Blocks : public ByteSource {
 public:
  // Reads `file`, placed at its start, stepping over the byte order mark.
  Utf16Blocks(ByteSource& file, bool bigEndian) : file_(file), bigEndian_(bigEndian) {}

  // The next UTF-8 bytes; -1 when a read fails or the bytes are no UTF-16
  // text after all (the file changed since it was checked).
  ssize_t Read(char* buffer, std::size_t size) override;

 private:
  bool Refill();

  ByteSource& file_;
  const bool bigEndian_;
  bool started_ = false;
  bool atEnd_ = false;
  std::string raw_;        // UTF-16 bytes read, not converted yet
  std::string converted_;  // UTF-8 bytes not handed out yet, from convertedAt_
  std::size_t convertedAt_ = 0;
};

}  // namespace talve
