// The search as values: the request, the results it produces, and the record
// through which a dialog's request, jobs and results commands meet.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "codepage.h"
#include "file_encoding.h"
#include "find_record.h"
#include "found_files.h"

namespace talve {

// A walk enters at most this many files with hits, then stops.
inline constexpr int kMaxFoundFiles = 512;
inline constexpr int kMaxFilePatterns = 16;
inline constexpr int kMaxExcludedStems = 16;
inline constexpr std::size_t kMaxSearchStringBytes = 255;
inline constexpr std::size_t kMaxBoxTextBytes = 767;
// At most this many threads search the files of one walk.
inline constexpr int kMaxWalkThreads = 64;

enum class RunState : std::int32_t { Idle = 0, Searching = 1, Replacing = 2 };

// The option boxes as the search job snapshots them; true means checked.
struct SearchOptions {
  bool caseSensitive = false;
  bool subfolders = false;
  bool oneHitPerFile = false;
  bool regex = false;
  bool binary = false;
};

// A search as a value: what to look for and how. The dialog's request takes
// it from the boxes and the settings, talve-batch from its options; the walk
// reads nothing else, so searches with requests of their own may run at once.
struct SearchRequest {
  std::string searchString;  // at most 255 bytes, lowercased unless case-sensitive
  std::array<std::string, kMaxFilePatterns> filePatterns;
  std::int32_t patternCount = 0;
  std::array<std::string, kMaxExcludedStems> excludedStems;
  std::int32_t excludedCount = 0;  // 0: nothing excluded
  SearchOptions options;
  bool fuzzy = false;  // written into the binding's match record before the compile
  // The code page of the search string and of files read as the system's:
  // lowercasing, matching and conversions use it.
  CodePageKind codePage = CurrentCodePage();
  // Threads that search files; 0: one per core.
  int threads = 0;
  // Each file's encoding found from its bytes; else every file is read in
  // codePage.
  bool detectEncoding = true;
  // Compressed files searched as their text and archives as their members
  // (archive_names.h tells which by name); else as the bytes they hold.
  bool searchArchives = false;
  // A regular-expression search may be followed by a replace with its groups
  // (not a fuzzy one, whose expression the program builds).
  bool regexReplace = false;
};

// Whether the results of `request` may be replaced by regular expression.
inline bool AllowsRegexReplace(const SearchRequest& request) {
  return request.options.regex && request.regexReplace && !request.fuzzy;
}

// What a search found, in an object its caller owns. The walk writes entry
// foundCount completely, then raises foundCount (release); readers take
// foundCount (acquire) and read below it.
struct SearchResults {
  FoundFiles foundFiles;
  std::atomic<std::int32_t> foundCount{0};
  std::atomic<std::int32_t> hitCount{0};
  // Lines the regular-expression library could not decide, and the files
  // holding them. Written by the walk, read after it on its thread.
  std::uint64_t undecidedLines = 0;
  std::uint64_t undecidedFiles = 0;
  // Members of archives and compressed files that could not be read
  // (damaged, encrypted), and those ended as they expanded too far.
  // Written by the walk, read after it on its thread.
  std::uint64_t unreadableMembers = 0;
  std::uint64_t oversizedMembers = 0;
  // Where the walk started, as found-file paths begin.
  std::string searchFolder;
};

// The flags through which a dialog and its one job at a time meet: which job
// runs, and the stop and close requests the job polls.
struct JobFlags {
  // Written by the workers, read by the UI thread at any time.
  std::atomic<RunState> runState{RunState::Idle};
  // Written by the UI thread, polled by the worker.
  std::atomic<std::int32_t> stopRequested{0};
  std::atomic<std::int32_t> closeAfterJob{0};
};

// A dialog's (or front end's) record of its search and replace: the results
// of its last search, which the results commands and the replace work on,
// and the flags that keep a second job from starting.
struct SearchState : SearchResults, JobFlags {
  // The last search's request; the search job stores it when it starts.
  SearchRequest request;
  // Where the request began, which the search request returns to (the
  // replace and the undo never leave it).
  std::int32_t savedDrive = 0;
  std::string savedFolder;
  bool startThroughForeignLink = false;  // nothing found is rewritten
  std::int32_t replaceDrive = 0;         // written by the search job
};

}  // namespace talve
