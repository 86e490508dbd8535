#include "found_files.h"

#include <bit>

namespace talve {
namespace {

struct Place {
  std::size_t chunk;
  std::size_t offset;
};

// Chunk k begins at index kFirst * (2^k - 1).
template <std::size_t kFirst>
Place PlaceOf(std::size_t index) {
  const std::size_t chunk = std::bit_width(index / kFirst + 1) - 1;
  return {chunk, index - kFirst * ((std::size_t{1} << chunk) - 1)};
}

}  // namespace

FoundFiles::~FoundFiles() {
  for (std::atomic<FoundFile*>& chunk : chunks_) delete[] chunk.load();
}

FoundFile& FoundFiles::operator[](std::size_t index) {
  const Place place = PlaceOf<kFirstChunk>(index);
  std::atomic<FoundFile*>& slot = chunks_[place.chunk];
  FoundFile* chunk = slot.load(std::memory_order_acquire);
  if (chunk == nullptr) {
    // Only the walk reaches past the published entries; the exchange keeps a
    // second maker from losing a chunk all the same.
    auto made = std::make_unique<FoundFile[]>(kFirstChunk << place.chunk);
    if (slot.compare_exchange_strong(chunk, made.get(), std::memory_order_acq_rel)) {
      chunk = made.release();
    }
  }
  return chunk[place.offset];
}

const FoundFile& FoundFiles::operator[](std::size_t index) const {
  const Place place = PlaceOf<kFirstChunk>(index);
  const FoundFile* chunk = chunks_[place.chunk].load(std::memory_order_acquire);
  // An entry never written reads as empty, as one written by no search yet.
  static const FoundFile kNone;
  return chunk != nullptr ? chunk[place.offset] : kNone;
}

}  // namespace talve
