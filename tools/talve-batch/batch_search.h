// The search half of talve-batch: the request built from the options and the
// engine's search job run on this thread, its messages and results printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch_options.h"
#include "job_view.h"
#include "regex_binding.h"
#include "search_job.h"
#include "search_state.h"

namespace talve::batch {

// What a search or replace job shows, as talve-batch prints it: results
// lines to `out` in large blocks (every line written before a message, and
// when the job flushes its results), message boxes to `err` as their texts
// (UTF-8), answered with OK or Yes, and the two status-bar parts kept for
// PrintStatusLines.
class BatchView : public JobView, private ResultLineSink {
 public:
  // With keepResults the lines' hits are kept too, for a replace to work
  // through.
  BatchView(std::FILE* out, std::FILE* err, bool messageAtEnd, bool keepResults);
  ~BatchView() override;
  BatchView(const BatchView&) = delete;
  BatchView& operator=(const BatchView&) = delete;

  std::string statusText[2];
  std::vector<Hit> hits;  // with keepResults, in list order

  // Colours the results lines from now on; `state` is the search's, which
  // names each line's file: by its full path with subfolders, else by its
  // bare name.
  void ColorResults(const SearchState& state, bool subfolders) {
    colorState_ = &state;
    colorSubfolders_ = subfolders;
  }

  void SetStatusText(StatusPart part, const std::string& text) override { statusText[part] = text; }
  void SetTitle(const std::string&) override {}
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons, bool systemModal,
                            const std::string& details = {}) override;
  void EnableInputs(bool) override {}
  void EnableReplace(bool) override {}
  void EnableBackup(bool) override {}
  void FocusSearchString() override {}
  bool MessageAtEndChecked() override { return messageAtEnd_; }
  ResultLineSink& ResultsSink() override { return *this; }
  void FlushResults() override;
  void SelectResult(int) override {}
  void RefreshFolderList() override {}
  void RequestClose() override {}

 private:
  void AddResultLine(std::string_view line, const Hit& hit) override;
  void SetProgressText(std::string_view text) override { statusText[kStatusProgress] = text; }

  std::FILE* out_;
  std::FILE* err_;
  const bool messageAtEnd_;
  const bool keepResults_;
  const SearchState* colorState_ = nullptr;  // null: plain lines
  bool colorSubfolders_ = false;
  // The lines not yet written, and how many bytes are gathered before a write.
  std::string pending_;
  std::size_t writeBytes_;
};

// Builds the request from `options` (interlocks already applied) as the
// dialog builds it from its boxes, starts in options.folder without moving
// there, and runs the search job on this thread into `state`, reporting to
// `view`. kRequestFailed when the folder, the mask's folder, the search
// string or the library is missing: then the message is all it prints.
SearchOutcome RunBatchSearch(const BatchOptions& options, SearchState& state, RegexBinding& regex,
                             BatchView& view, std::FILE* err);

// Whether a search that ended so answered the question: lines the library
// could not decide leave it open.
bool SearchSucceeded(SearchOutcome outcome);

// "status0: " and "status1: " lines with the two status-bar parts (UTF-8).
void PrintStatusLines(const std::string (&statusText)[2], std::FILE* err);

}  // namespace talve::batch
