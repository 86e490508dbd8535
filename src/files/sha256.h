// SHA-256 (FIPS 180-4), self-contained, to recognise a file's content again
// later without keeping a copy of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talve {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  // The digest of everything given; the object starts afresh afterwards.
  Sha256Digest Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

Sha256Digest Sha256Of(std::string_view bytes);
// The digest of every byte of the open file `fd`, read from offset 0 to its
// end (the descriptor's own offset is left alone); false on a read error.
bool Sha256OfFile(int fd, Sha256Digest& digest);
// 64 lowercase hexadecimal digits.
std::string HexDigest(const Sha256Digest& digest);

}  // namespace talve
