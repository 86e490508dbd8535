// The folder walk: searches the current folder (and, with the subfolder
// option, every folder below it) for the running search job.
#pragma once

#include <cstddef>

#include "core/block_scanner.h"
#include "core/regex_binding.h"
#include "core/search_state.h"
#include "core/walk_sink.h"

namespace talve {

// How a walk reads, apart from what it searches for.
struct WalkTuning {
  std::size_t blockBytes = kDefaultScanBlockBytes;  // asked of each read
};

// Reads the request fields and options of `state`, appends to its found-file
// table and hit count, polls stopRequested, and delivers hits and progress to
// `sink`. `regex` is used only with options.regex set. Each walk has buffers
// of its own. Returns in the folder it started in.
void WalkFolder(SearchState& state, WalkSink& sink, RegexBinding& regex,
                const WalkTuning& tuning = {});

}  // namespace talve
