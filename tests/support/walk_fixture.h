// Shared by the walk tests: a request set up as the search request would, a
// recording sink, and a slow piece-by-piece reference of the text search.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "block_scanner.h"
#include "codepage.h"
#include "drives.h"
#include "menu_switches.h"
#include "regex_binding.h"
#include "result_printer.h"
#include "search_state.h"
#include "support/temp_tree.h"
#include "walk.h"
#include "walk_threads.h"

namespace talve::test {

// TALVE_WALK_THREADS runs every walk of a test program with that many
// searcher threads (CTest runs the walk tests so at 1, 2 and 8 threads).
inline const bool kWalkThreadsFromEnvironment = [] {
  if (const char* threads = std::getenv("TALVE_WALK_THREADS")) SetWalkThreads(std::atoi(threads));
  return true;
}();

struct WalkRequest {
  std::string needle;  // as typed; lowered here as the search request lowers it
  SearchOptions options;
  std::vector<std::string> patterns{"*.*"};
  std::vector<std::string> stems;
  bool fuzzy = false;  // with options.regex: fuzzy mode
  WalkTuning tuning;   // the walk's block size
};

// A hit with copies of the texts that travel beside it, kept past the call.
struct KeptHit {
  Hit hit;
  std::string displayName;
  std::string piece;
};

// The found file and the line a results line names.
struct FileLine {
  std::uint32_t file = 0;
  std::uint32_t line = 0;  // 0: a binary hit
  friend bool operator==(const FileLine&, const FileLine&) = default;
  friend std::ostream& operator<<(std::ostream& out, const FileLine& at) {
    return out << "file " << at.file << " line " << at.line;
  }
};

struct RecordedLine {
  std::string text;
  FileLine at;
  Hit hit = {};
};

// Records the lines and texts made from what the walk delivers, and checks the
// found-file entry a line names is complete when the line arrives. `onLine`
// may set flags (a stop).
class RecordingSink : public ResultLineSink {
 public:
  explicit RecordingSink(SearchState& state) : state_(state) {}
  void AddResultLine(std::string_view line, const Hit& hit) override {
    std::int32_t count = state_.foundCount.load(std::memory_order_acquire);
    EXPECT_LT(static_cast<std::int32_t>(hit.file), count) << line;
    if (static_cast<std::int32_t>(hit.file) < count) {
      EXPECT_FALSE(state_.foundFiles[hit.file].path.empty()) << line;
    }
    lines.push_back({std::string(line), {hit.file, hit.line}, hit});
    if (onLine) onLine(lines.back());
  }
  void SetProgressText(std::string_view text) override { progress.emplace_back(text); }

  std::vector<RecordedLine> lines;
  std::vector<std::string> progress;
  std::function<void(const RecordedLine&)> onLine;

 private:
  SearchState& state_;
};

// The search string as the request lowers it: not at all when case-sensitive
// or a regular expression, ASCII letters only for a binary search.
inline std::string LoweredAsRequested(std::string needle, const SearchOptions& options) {
  if (options.caseSensitive == 1 || options.regex == 1) return needle;
  if (options.binary == 1) {
    LowerAscii(needle);
  } else {
    LowerMultibyte(needle);
  }
  return needle;
}

inline std::unique_ptr<SearchState> MakeState(const WalkRequest& request) {
  auto state = std::make_unique<SearchState>();
  SearchRequest& asked = state->request;
  asked.searchString = LoweredAsRequested(request.needle, request.options);
  for (std::size_t i = 0; i < request.patterns.size(); ++i) {
    asked.filePatterns[i] = request.patterns[i];
  }
  asked.patternCount = static_cast<std::int32_t>(request.patterns.size());
  for (std::size_t i = 0; i < request.stems.size(); ++i) asked.excludedStems[i] = request.stems[i];
  asked.excludedCount = static_cast<std::int32_t>(request.stems.size());
  asked.options = request.options;
  asked.fuzzy = request.fuzzy;
  // Today's settings, as the dialog's request takes them.
  asked.codePage = CurrentCodePage();
  asked.threads = WalkThreads();
  asked.detectEncoding = EncodingDetection();
  return state;
}

// The process's binding, opened once; null when regular expressions are not
// available.
inline RegexBinding* TestRegex() {
  static RegexBinding binding;
  static bool open = binding.Open();
  return open ? &binding : nullptr;
}

// Runs the walk for `state` in `folder` into `sink` and returns the folder
// the walk ended in; the test's own folder is current again afterwards.
inline std::string WalkInto(const std::string& folder, SearchState& state,
                            const WalkRequest& request, WalkSink& sink) {
  RegexBinding* regex = TestRegex();
  static RegexBinding closed;
  ScopedChdir inside(folder);
  if (request.options.regex != 0 && regex) {
    regex->SetFuzzy(request.fuzzy ? 1 : 0);
    EXPECT_NE(regex->Compile(request.needle.c_str()), 0) << request.needle;
  }
  WalkFolder(state.request, ListedFolder::Here(), state, state.stopRequested, sink,
             regex ? *regex : closed, request.tuning);
  return DriveTable::CurrentFolder();
}

// Runs the walk in `folder` and returns to the folder the test was in.
struct WalkResult {
  std::vector<RecordedLine> lines;
  std::vector<std::string> progress;
  std::vector<std::string> paths;
  std::vector<FindRecord> records;      // of the found files
  std::vector<FileEncoding> encodings;  // of the found files
  std::int32_t hitCount = 0;
  std::uint64_t undecidedLines = 0;
  std::string folderAfter;
};

// `prepare` may set flags before the walk starts (a stop pressed already);
// `finish` runs after the walk while the state still lives (to join a thread
// that `prepare` started on it).
inline WalkResult RunWalk(const std::string& folder, const WalkRequest& request,
                          std::function<void(SearchState&, const RecordedLine&)> onLine = {},
                          std::function<void(SearchState&)> prepare = {},
                          std::function<void(SearchState&)> finish = {}) {
  std::unique_ptr<SearchState> state = MakeState(request);
  if (prepare) prepare(*state);
  RecordingSink sink(*state);
  if (onLine) sink.onLine = [&](const RecordedLine& line) { onLine(*state, line); };
  PrintingSink printer(sink);
  WalkResult result;
  result.folderAfter = WalkInto(folder, *state, request, printer);
  if (finish) finish(*state);
  result.lines = std::move(sink.lines);
  result.progress = std::move(sink.progress);
  for (std::int32_t i = 0; i < state->foundCount.load(); ++i) {
    result.paths.push_back(state->foundFiles[i].path);
    result.records.push_back(state->foundFiles[i].findRecord);
    result.encodings.push_back(state->foundFiles[i].encoding.load());
  }
  result.hitCount = state->hitCount.load();
  result.undecidedLines = state->undecidedLines;
  return result;
}

class ScopedCodePage {
 public:
  explicit ScopedCodePage(CodePageKind kind) : old_(CurrentCodePage()) { SetCodePage(kind); }
  ~ScopedCodePage() { SetCodePage(old_); }

 private:
  CodePageKind old_;
};

// Encoding detection on or off for a scope. Tests that compare the walk with
// matching in one code page turn it off: fixtures of a few odd bytes may well
// read as another encoding.
class ScopedEncodingDetection {
 public:
  explicit ScopedEncodingDetection(bool on) : old_(EncodingDetection()) {
    SetEncodingDetection(on);
  }
  ~ScopedEncodingDetection() { SetEncodingDetection(old_); }

 private:
  bool old_;
};

}  // namespace talve::test
