#include "walk_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "settings_key.h"

namespace talve {
namespace {

// Set before a job starts (the dialog's start, talve-batch), read by the walk.
std::atomic<int> gWalkThreads{0};

}  // namespace

void SetWalkThreads(int threads) { gWalkThreads.store(std::clamp(threads, 0, kMaxWalkThreads)); }

int WalkThreads() {
  int threads = gWalkThreads.load();
  if (threads > 0) return threads;
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxWalkThreads);
}

int ThreadsSetting(const char* keyPath) {
  std::uint32_t threads = DwordSetting(keyPath, "Threads", 0);
  return static_cast<int>(std::min<std::uint32_t>(threads, kMaxWalkThreads));
}

}  // namespace talve
