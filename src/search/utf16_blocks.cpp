/*
 * Turns UTF-16 into UTF-8 chunk by chunk, either to test whether a descriptor's text converts or
 * to serve the result through Read. Both paths use WholeUnits to hold back a split code unit or
 * surrogate pair, which stays in the raw buffer and leads the next chunk. Read hands out
 * converted_ and calls Refill once that is used up.
 */
#include "utf16_blocks.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "encoding_convert.h"
#include "write_all.h"

namespace talve {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kByteOrderMarkBytes = 2;

// How many bytes of `raw` convert on their own: whole code units, and not a
// high surrogate whose partner is still to come (unless nothing follows).
std::size_t WholeUnits(const std::string& raw, bool bigEndian, bool atEnd) {
  std::size_t whole = atEnd ? raw.size() : raw.size() & ~static_cast<std::size_t>(1);
  // With 7 bytes pending, 6 are whole; if bytes 4 and 5 form a high surrogate, 4 convert and 3
  // wait.
  if (!atEnd && whole >= 2) {
    auto high = static_cast<unsigned char>(raw[whole - (bigEndian ? 2 : 1)]);
    if (high >= 0xD8 && high <= 0xDB) whole -= 2;
  }
  return whole;
}

}  // namespace

bool IsUtf16Text(int fd, bool bigEndian) {
  std::string raw;
  bool valid = true;
  // Converts what of `raw` is whole; `atEnd`, all of it.
  auto convert = [&](bool atEnd) {
    std::size_t whole = WholeUnits(raw, bigEndian, atEnd);
    valid = Utf16ToUtf8(std::string_view(raw).substr(0, whole), bigEndian).has_value();
    raw.erase(0, whole);
    return valid;
  };
  auto take = [&](const char* data, std::size_t size) {
    raw.append(data, size);
    return convert(false);
  };
  if (ReadAll(fd, take, kByteOrderMarkBytes, kChunkBytes) != 0) return false;
  // Bytes still held back get their verdict here, as nothing more can complete them.
  return valid && convert(true);
}

bool Utf16Blocks::Refill() {
  if (!started_) {
    char mark[kByteOrderMarkBytes];
    std::size_t have = 0;
    // A read may return one byte; a file that ends inside the mark fails.
    while (have < sizeof mark) {
      ssize_t got = file_.Read(mark + have, sizeof mark - have);
      if (got <= 0) return false;
      have += static_cast<std::size_t>(got);
    }
    started_ = true;
  }
  converted_.clear();
  convertedAt_ = 0;
  // A short read can leave nothing whole, so an empty converted_ must not pass for the end while
  // input remains.
  while (converted_.empty() && !atEnd_) {
    std::size_t had = raw_.size();
    raw_.resize(had + kChunkBytes);
    ssize_t got = file_.Read(raw_.data() + had, kChunkBytes);
    if (got < 0) return false;
    raw_.resize(had + static_cast<std::size_t>(got));
    atEnd_ = got == 0;
    std::size_t whole = WholeUnits(raw_, bigEndian_, atEnd_);
    std::optional<std::string> utf8 =
        Utf16ToUtf8(std::string_view(raw_).substr(0, whole), bigEndian_);
    if (!utf8) return false;
    converted_ = std::move(*utf8);
    raw_.erase(0, whole);
  }
  return true;
}

ssize_t Utf16Blocks::Read(char* buffer, std::size_t size) {
  if (convertedAt_ == converted_.size()) {
    if (atEnd_) return 0;
    if (!Refill()) return -1;
    if (converted_.empty()) return 0;
  }
  std::size_t count = std::min(size, converted_.size() - convertedAt_);
  std::memcpy(buffer, converted_.data() + convertedAt_, count);
  convertedAt_ += count;
  return static_cast<ssize_t>(count);
}

}  // namespace talve
