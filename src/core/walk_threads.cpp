#include "core/walk_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "platform/registry_store.h"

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
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, keyPath, false);
  if (!key) return 0;
  std::optional<RegValue> value = key->Query("Threads");
  if (!value || value->type != kRegTypeDword || value->data.size() != sizeof(std::uint32_t)) {
    return 0;
  }
  std::uint32_t threads = 0;  // stored little-endian
  for (int k = 3; k >= 0; --k) {
    threads = threads << 8 | static_cast<unsigned char>(value->data[static_cast<std::size_t>(k)]);
  }
  return static_cast<int>(std::min<std::uint32_t>(threads, kMaxWalkThreads));
}

}  // namespace talve
