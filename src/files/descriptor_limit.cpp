/*
 * Lifts the soft descriptor limit to the hard one at start-up, keeping the value found for
 * InheritedDescriptorLimit, and lets callers size work and the kernel's table by the limit now in
 * force.
 */
#include "descriptor_limit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace talve {
namespace {

std::atomic<rlim_t> inherited{RLIM_INFINITY};

}  // namespace

void RaiseDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // Stored before the raise; a second call would store the raised limit and lose the inherited
  // one.
  inherited.store(limit.rlim_cur);
  if (limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

rlim_t InheritedDescriptorLimit() { return inherited.load(); }

int DescriptorLimit(int cap) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return cap;
  // Compared as rlim_t, so a soft limit beyond int's range becomes cap before the narrowing cast.
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(cap)));
}

void ReserveDescriptorTable(int count) {
  count = std::min(count, DescriptorLimit(count));
  if (count <= 1) return;
  // A descriptor at count - 1 makes the table that large; it stays so.
  int any = open("/", O_PATH | O_CLOEXEC);
  if (any < 0) return;
  int high = fcntl(any, F_DUPFD_CLOEXEC, count - 1);
  if (high >= 0) close(high);
  close(any);
}

}  // namespace talve
