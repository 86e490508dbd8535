// Syncs of several files at once: each fsync waits on its own thread, so that
// the file system can commit them together instead of one after another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace talve {

class ParallelSyncs {
 public:
  // At most `threads` syncs run at one time; the threads start as needed.
  explicit ParallelSyncs(std::size_t threads);
  ~ParallelSyncs();  // waits for the syncs started
  ParallelSyncs(const ParallelSyncs&) = delete;
  ParallelSyncs& operator=(const ParallelSyncs&) = delete;

  // Starts fsync(fd); `fd` must stay open until Wait has given its result.
  // Returns the ticket Wait takes.
  std::size_t Start(int fd);
  // Waits for the sync of `ticket`: 0, or its errno.
  int Wait(std::size_t ticket);
  // Waits for every sync started, then forgets them: tickets start at 0 again.
  void Clear();

 private:
  void Serve();

  std::size_t maxThreads_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;  // a sync was started, or the end came
  std::condition_variable done_;  // a sync ended
  std::deque<std::size_t> queue_;
  std::vector<int> fds_;
  std::vector<int> results_;
  std::vector<bool> finished_;
  std::size_t running_ = 0;
  std::size_t idle_ = 0;
  bool ending_ = false;
};

}  // namespace talve
