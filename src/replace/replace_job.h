// The replace job: rewrites the listed lines of every file with hits, through
// a temporary file beside it, never leaving a file torn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hit.h"
#include "job_view.h"
#include "regex_binding.h"
#include "search_state.h"

namespace talve {

// A replace as a value: everything the job reads, taken on the
// user-interface thread before the worker starts. The results cannot change
// while the job runs, so the hits are taken once here.
struct ReplaceRequest {
  std::string searchText;   // the search-string box, at most 255 bytes
  std::string replacement;  // the replacement-string box, at most 255 bytes; may be empty
  bool caseSensitive = false;
  bool backup = false;  // keep each old text as a backup
  // The system's code page, which both texts are in.
  CodePageKind codePage = CurrentCodePage();
  // The search whose found files the hits name (borrowed; it outlives the
  // job), and the hits: every results line's, in list order.
  const SearchResults* results = nullptr;
  std::vector<Hit> hits;
  // The folder the search's drive stands in, which must still be reachable
  // for the job to start; empty for a drive that is gone.
  std::string driveFolder;
  // The search started beyond another user's link: nothing found is rewritten.
  bool startThroughForeignLink = false;
  // After a regular-expression search with the switch on: searchText is the
  // search's expression, and the replacement may name its groups. The
  // binding compiled it (borrowed; it outlives the job).
  bool regex = false;
  const RegexBinding* regexBinding = nullptr;
};

// How a replace ended.
enum class ReplaceOutcome {
  kFinished,     // every file with listed hits was rewritten
  kStopped,      // the user stopped it, closed the window, or cancelled after an internal error
  kFilesLeft,    // it ran to its end, but left some files with hits as they were
  kLinesLeft,    // it ran to its end, but the regex library could not decide some lines,
                 // which it left as they were
  kDriveFailed,  // the search's drive could not be selected: no file touched
  kRefused,      // the request refused (results not valid) or the question was not
                 // answered Yes (or a job ran): no job started
};

// The request to replace `searchBox` by `replacementBox` on the hits `hits`
// of the last search in `state`, once `view` has answered its confirmation
// (which shows what the job will do) with Yes. None when the hits do not
// belong to this search text or are binary hits (after the message that says
// so), or when the answer is No. `backup` is left for the caller to set.
// After a regular-expression search whose request allows it, the matches of
// its expression are replaced, through `regex` (which compiled it), and a
// replacement whose group references the expression cannot give is refused
// with a message first.
std::optional<ReplaceRequest> ConfirmReplaceRequest(const SearchState& state, JobView& view,
                                                    const std::string& searchBox,
                                                    const std::string& replacementBox,
                                                    bool caseSensitive, std::vector<Hit> hits,
                                                    const RegexBinding& regex = TheRegexBinding());

// The job, on the worker thread: rewrites every file with listed hits
// (skipping, with a message, files that changed since the search or cannot be
// written), then reports the two counts to `view` and gives the dialog back.
// It reads the request and polls the stop and close flags; the box "message
// at the end" is the only one it reads, when it ends. Every file is reached
// through its folder's descriptor: the process's current folder is neither
// read nor changed.
ReplaceOutcome RunReplaceJob(JobFlags& flags, JobView& view, const ReplaceRequest& request);

}  // namespace talve
