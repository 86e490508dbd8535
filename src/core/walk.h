// The folder walk: searches the current folder (and, with the subfolder
// option, every folder below it) for the running search job.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/block_scanner.h"
#include "core/regex_binding.h"
#include "core/search_state.h"
#include "core/walk_sink.h"

namespace talve {

// How a walk reads, apart from what it searches for.
struct WalkTuning {
  std::size_t blockBytes = kDefaultScanBlockBytes;  // asked of each read
  // Threads that search files; 0 takes WalkThreads(). 1 searches each file
  // on the walk's thread before the walk goes on. Regular-expression
  // searches always take 1: the library has one match record.
  int threads = 0;
  // Bytes of hits the files searched ahead may hold (see searcher_pool.h);
  // 0 takes the default. Tests make it small.
  std::size_t bytesInFlight = 0;
  // Tests: called with a file's name on the thread that searches it, before
  // it is opened (to slow chosen files down).
  std::function<void(const std::string&)> beforeOpen;
};

// Reads the request fields and options of `state`, appends to its found-file
// table and hit count, polls stopRequested, and delivers hits and progress to
// `sink`. `regex` is used only with options.regex set. Whatever the number of
// threads, what reaches `state` and `sink` is what a walk that searches one
// file after another gives, in the same order; a stop gives a start of it.
// Each walk has buffers of its own. Returns in the folder it started in.
void WalkFolder(SearchState& state, WalkSink& sink, RegexBinding& regex,
                const WalkTuning& tuning = {});

}  // namespace talve
