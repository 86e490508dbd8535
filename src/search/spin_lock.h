// A lock for critical sections of a few hundred nanoseconds that several
// threads take very often. Releasing it is one store: unlike a mutex, whose
// release wakes a waiter through the kernel (several microseconds on a
// virtual machine, paid by the releasing thread), it never enters the kernel
// on either side. A waiter spins, and gives its core up now and then in case
// the holder was put aside.
#pragma once

#include <sched.h>

#include <atomic>

namespace talve {

class SpinLock {
 public:
  void lock() {
    for (int spins = 0; locked_.exchange(true, std::memory_order_acquire);) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (++spins % kSpinsBeforeYield == 0) {
          sched_yield();
        } else {
          Pause();
        }
      }
    }
  }
  bool try_lock() {
    return !locked_.load(std::memory_order_relaxed) &&
           !locked_.exchange(true, std::memory_order_acquire);
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

  // One step of a busy wait, easy on the core's sibling.
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

 private:
  // About 10-40 µs of spinning.
  static constexpr int kSpinsBeforeYield = 256;
  std::atomic<bool> locked_{false};
};

}  // namespace talve
