/*
 * Runs fsync calls on a bounded set of worker threads. Start queues a ticket, which indexes fds_,
 * results_ and finished_; Serve takes tickets in order and stores each outcome for Wait to return.
 * One mutex guards all this state but is not held during fsync, so syncs can overlap.
 */
#include "parallel_syncs.h"

#include <unistd.h>

#include <cerrno>

namespace talve {

ParallelSyncs::ParallelSyncs(std::size_t threads) : maxThreads_(threads > 0 ? threads : 1) {}

ParallelSyncs::~ParallelSyncs() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t ParallelSyncs::Start(int fd) {
  std::size_t ticket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticket = fds_.size();
    fds_.push_back(fd);
    results_.push_back(0);
    finished_.push_back(false);
    queue_.push_back(ticket);
    // A new thread only where every one there is busy.
    if (idle_ < queue_.size() && threads_.size() < maxThreads_) {
      // A notified thread still counts as idle until it wakes, so one idle thread with two tickets
      // queued calls for another.
      threads_.emplace_back([this] { Serve(); });
    }
  }
  work_.notify_one();
  return ticket;
}

int ParallelSyncs::Wait(std::size_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ticket >= finished_.size()) return EINVAL;
  done_.wait(lock, [&] { return finished_[ticket]; });
  return results_[ticket];
}

void ParallelSyncs::Clear() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
  fds_.clear();
  results_.clear();
  finished_.clear();
}

void ParallelSyncs::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    ++idle_;
    work_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // ending, nothing left
    std::size_t ticket = queue_.front();
    queue_.pop_front();
    // Copied under the lock, because Start may reallocate fds_ while fsync runs.
    int fd = fds_[ticket];
    ++running_;
    lock.unlock();
    int result = fsync(fd) == 0 ? 0 : errno;
    lock.lock();
    --running_;
    results_[ticket] = result;
    finished_[ticket] = true;
    // Waiters may want different tickets, so waking just one could miss the right one.
    done_.notify_all();
  }
}

}  // namespace talve
