// The folder walk: searches a start folder (and, with the subfolder option,
// every folder below it) for a search request.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "block_scanner.h"
#include "file_search.h"
#include "member_reader.h"
#include "regex_binding.h"
#include "search_state.h"
#include "walk_sink.h"

namespace talve {

// How a walk reads, apart from what it searches for.
struct WalkTuning {
  std::size_t blockBytes = kDefaultScanBlockBytes;  // asked of each read
  // Threads that search files; 0 takes the request's. 1 searches each file
  // on the walk's thread before the walk goes on.
  int threads = 0;
  // Bytes of hits the files searched ahead may hold (see searcher_pool.h);
  // 0 takes the default. Tests make it small.
  std::size_t bytesInFlight = 0;
  // Tests: called with a file's name on the thread that searches it, before
  // it is opened (to slow chosen files down).
  std::function<void(const std::string&)> beforeOpen;
  // Tests: called with a folder's path on the thread that lists it, before
  // it does (to slow chosen folders down).
  std::function<void(const std::string&)> beforeListing;
  // How far a member of an archive may expand (tests make it small).
  ExpansionLimit expansion;
};

// Searches `start` for `request`: appends to the found-file table and hit
// count of `results`, polls `stop`, and delivers hits and progress to `sink`.
// `regex` is used only with options.regex set, compiled already. Whatever the
// number of threads, what reaches `results` and `sink` is what a walk that
// searches one file after another gives, in the same order; a stop gives a
// start of it. Every folder is opened through its parent's descriptor and
// the process's current folder is neither read nor changed, so walks with
// results, stop flags and sinks of their own may run at once.
void WalkFolder(const SearchRequest& request, const std::shared_ptr<const ListedFolder>& start,
                SearchResults& results, const StopFlag& stop, WalkSink& sink, RegexBinding& regex,
                const WalkTuning& tuning = {});

}  // namespace talve
