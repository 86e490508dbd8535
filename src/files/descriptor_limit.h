// The process's open descriptors: its limit, and the kernel's table of them.
#pragma once

#include <sys/resource.h>

namespace talve {

// Raises the soft limit on open descriptors to the hard limit, once, at a
// program's start: a walk keeps a descriptor open per folder it lists ahead
// and per file in flight. Remembers the soft limit it found for the
// programs the process starts (InheritedDescriptorLimit).
void RaiseDescriptorLimit();
// The soft limit as the process found it; RLIM_INFINITY when unknown.
rlim_t InheritedDescriptorLimit();
// The soft limit now, at most `cap`.
int DescriptorLimit(int cap);
// Descriptors below `count` (at most the soft limit) will need no growth of
// the kernel's table: growing it while several threads share it makes the
// kernel wait for a grace period (tens of milliseconds on a virtual
// machine), and every open of every thread waits too. Call it before
// threads that open many descriptors start.
void ReserveDescriptorTable(int count);

}  // namespace talve
