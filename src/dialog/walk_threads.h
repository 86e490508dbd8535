// How many threads search the files of a walk.
#pragma once

#include "search_state.h"

namespace talve {

// The number of searcher threads of the walks that do not ask for their own:
// 1 searches on the walk's thread alone, 0 (the start value) one per core;
// more than kMaxWalkThreads counts as that many.
void SetWalkThreads(int threads);
// The number set, or the number of cores; at least 1.
int WalkThreads();

// The DWORD value "Threads" under `keyPath` of the per-user settings store;
// 0 when there is none, or it is no DWORD.
int ThreadsSetting(const char* keyPath);

}  // namespace talve
