// The found-file table: entries that never move while it grows, read by
// other threads during the walk.
#include "found_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace talve {
namespace {

TEST(FoundFilesTest, EntriesAcrossChunksAreDistinctAndStayWhereTheyAre) {
  FoundFiles files;
  const std::vector<std::size_t> indices = {0, 1, 63, 64, 65, 191, 192, 511, 512, 4095, 100000};
  std::vector<const FoundFile*> places;
  for (std::size_t i : indices) {
    files[i].path = "f" + std::to_string(i);
    places.push_back(&files[i]);
  }
  for (std::size_t k = 0; k < indices.size(); ++k) {
    const FoundFiles& read = files;
    EXPECT_EQ(read[indices[k]].path, "f" + std::to_string(indices[k]));
    EXPECT_EQ(&read[indices[k]], places[k]) << "entry " << indices[k] << " moved";
  }
  // Never written, in a chunk never made: empty, as before any search.
  const FoundFiles& read = files;
  EXPECT_EQ(read[1u << 30].path, "");
}

TEST(FoundFilesTest, AReaderBelowThePublishedCountSeesWholeEntriesWhileTheTableGrows) {
  FoundFiles files;
  std::atomic<int> count{0};
  constexpr int kFiles = 20000;
  std::thread reader([&] {
    for (int seen = 0; seen < kFiles;) {
      int now = count.load(std::memory_order_acquire);
      for (; seen < now; ++seen) {
        const FoundFiles& read = files;
        ASSERT_EQ(read[seen].path, std::to_string(seen));
      }
    }
  });
  for (int i = 0; i < kFiles; ++i) {
    files[i].path = std::to_string(i);
    count.store(i + 1, std::memory_order_release);
  }
  reader.join();
}

}  // namespace
}  // namespace talve
