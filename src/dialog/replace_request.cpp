// The Replace button: the request taken from the boxes and the results list,
// then the job started on a worker thread.
#include "replace_request.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "box_history.h"
#include "codepage.h"
#include "control_ids.h"
#include "replace_job.h"
#include "replace_preview.h"
#include "request_parsing.h"
#include "string_table.h"

namespace talve {
namespace {

// What the request reads of each box, as the search's request does.
constexpr std::size_t kBoxReadBytes = 2047;

}  // namespace

std::optional<ReplaceRequest> TakeReplaceRequest(SearchState& state, DialogPort& dialog,
                                                 const RegexBinding& regex) {
  // Nothing while a job runs.
  if (state.runState.load() != RunState::Idle) return std::nullopt;
  dialog.Repaint();
  const std::string replacementBox = dialog.Text(kIdReplaceString);
  const std::string searchBox = dialog.Text(kIdSearchString);
  const bool caseSensitive = IsChecked(dialog.CheckState(kIdCaseSensitive));
  std::optional<ReplaceRequest> request = ConfirmReplaceRequest(
      state, dialog, searchBox, replacementBox, caseSensitive, dialog.ResultHits(), regex);
  if (!request) return std::nullopt;
  // The history learns only a replacement that is used.
  std::string replacement = replacementBox.substr(0, kBoxReadBytes);
  if (!replacement.empty()) PushHistory(dialog, kIdReplaceString, replacement);
  request->backup = IsChecked(dialog.CheckState(kIdBackup));
  return request;
}

void BeginReplaceJob(SearchState& state, DialogPort& dialog) {
  // Busy, and the stop and close flags cleared for this job.
  dialog.SetFocus(kIdResults);
  dialog.EnableInputs(false);
  state.stopRequested.store(0);
  state.closeAfterJob.store(0);
  dialog.SetStatusText(kStatusProgress, CodePageText("置換中..."));
  dialog.EnableControl(kIdSearch, false);
  dialog.EnableReplace(false);
  dialog.EnableBackup(false);
}

void OnReplace(SearchState& state, DialogPort& dialog, const RegexBinding& regex) {
  std::optional<ReplaceRequest> request = TakeReplaceRequest(state, dialog, regex);
  if (!request) return;
  BeginReplaceJob(state, dialog);
  dialog.StartWorker(
      [&state, &dialog, request = std::move(*request)] { RunReplaceJob(state, dialog, request); });
}

std::string ReplacePreview(const SearchState& state, DialogPort& dialog, std::size_t maxLines) {
  std::vector<Hit> hits = dialog.ResultHits();
  hits.resize(std::min(hits.size(), static_cast<std::size_t>(std::max(0, state.hitCount.load()))));
  // The texts and the flag exactly as the job will take them.
  return ReplacePreview(state, hits,
                        CutAtCharBoundary(dialog.Text(kIdSearchString), kMaxSearchStringBytes),
                        CutAtCharBoundary(dialog.Text(kIdReplaceString), kMaxSearchStringBytes),
                        IsChecked(dialog.CheckState(kIdCaseSensitive)), maxLines);
}

}  // namespace talve
