#include "core/search_job.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/result_printer.h"
#include "core/string_table.h"
#include "core/walk.h"
#include "platform/drives.h"

namespace talve {
namespace {

// Hands everything on to the dialog's sink and keeps the last progress text,
// which part 0 shows again after the found-file table filled up.
class ProgressRecordingSink : public ResultLineSink {
 public:
  explicit ProgressRecordingSink(ResultLineSink& target) : target_(target) {}

  void AddResultLine(std::string line, ResultTag tag) override {
    target_.AddResultLine(std::move(line), tag);
  }
  void SetProgressText(std::string_view text) override {
    lastProgress_.assign(text);
    target_.SetProgressText(text);
  }
  const std::string& LastProgress() const { return lastProgress_; }

 private:
  ResultLineSink& target_;
  std::string lastProgress_;
};

std::int32_t CheckedAsFlag(DialogPort& dialog, int id) {
  return IsChecked(dialog.CheckState(id)) ? 1 : 0;
}

void SnapshotOptions(SearchState& state, DialogPort& dialog) {
  state.options.caseSensitive = CheckedAsFlag(dialog, kIdCaseSensitive);
  state.options.subfolders = CheckedAsFlag(dialog, kIdSubfolders);
  state.options.oneHitPerFile = CheckedAsFlag(dialog, kIdOneHit);
  state.options.regex = CheckedAsFlag(dialog, kIdRegex);
  state.options.binary = CheckedAsFlag(dialog, kIdBinary);
}

// The fuzzy mode is written before every compile so that it never carries
// over from an earlier search. An unloaded library counts as a refusal.
bool CompileSearchString(const SearchState& state, DialogPort& dialog, RegexBinding& regex) {
  if (!regex.IsOpen()) return false;
  regex.SetFuzzy(static_cast<std::int16_t>(CheckedAsFlag(dialog, kIdFuzzy)));
  return regex.Compile(state.searchString.c_str()) != 0;
}

std::string FormatNumbers(const char* utf8Format, int first, int second = 0) {
  std::string format = CodePageText(utf8Format);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format.c_str(), first, second);
  return buffer;
}

// "" when the library decided every line; otherwise how many lines in how
// many files it gave up on, which are neither hits nor misses.
std::string UndecidedText(const SearchState& state) {
  if (state.undecidedLines == 0) return {};
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, LoadString(59168).c_str(),
                static_cast<unsigned long long>(state.undecidedFiles),
                static_cast<unsigned long long>(state.undecidedLines));
  return buffer;
}

std::string WithUndecided(std::string part0, const std::string& undecided) {
  if (undecided.empty()) return part0;
  return part0.empty() ? undecided : part0 + " " + undecided;
}

// Reports how the walk ended (message first, as the box holds the worker)
// and returns the part-0 text. Undecided lines are always told: at a normal
// end in a box of their own, in place of the end message, since "nothing was
// found" would not be true; after a stop or a full table in part 0.
std::string ReportOutcome(SearchState& state, DialogPort& dialog, const std::string& progress,
                          int elapsedMs) {
  const std::string undecided = UndecidedText(state);
  if (state.foundCount.load() >= kMaxFoundFiles) {
    dialog.ShowMessage(LoadString(59154), "", MessageIcon::Warning, MessageButtons::Ok, true);
    return WithUndecided(progress, undecided);
  }
  if (state.stopRequested.load() != 0) {
    dialog.EnableInputs(true);
    dialog.ShowMessage(LoadString(59153), "", MessageIcon::None, MessageButtons::Ok, false);
    return WithUndecided(CodePageText("検索中断"), undecided);
  }
  if (!undecided.empty()) {
    dialog.ShowMessage(undecided, "", MessageIcon::Warning, MessageButtons::Ok, true);
  } else if (IsChecked(dialog.CheckState(kIdMessageAtEnd))) {
    int id = state.hitCount.load() != 0 ? 59151 : 59152;
    dialog.ShowMessage(LoadString(id), "", MessageIcon::Information, MessageButtons::Ok, true);
  }
  return WithUndecided(FormatNumbers("検索終了(検索時間:%dms)", elapsedMs), undecided);
}

}  // namespace

void ReturnToSavedFolder(const SearchState& state) {
  DriveTable& drives = DriveTable::Instance();
  drives.ChangeDrive(state.savedDrive);
  drives.ChangeFolder(state.savedFolder);
}

void StartSearchJob(SearchState& state, DialogPort& dialog, RegexBinding& regex) {
  dialog.SetStatusText(0, CodePageText("検索中..."));
  dialog.Repaint();
  dialog.EnableInputs(false);
  dialog.EnableControl(kIdReplace, false);
  dialog.SetFocus(kIdResults);
  state.closeAfterJob.store(0);
  state.stopRequested.store(0);
  state.hitCount.store(0);
  dialog.StartWorker([&state, &dialog, &regex] { RunSearchJob(state, dialog, regex); });
}

int RunSearchJob(SearchState& state, DialogPort& dialog, RegexBinding& regex) {
  SnapshotOptions(state, dialog);

  std::string part1;
  if (state.options.regex == 1 && !CompileSearchString(state, dialog, regex)) {
    dialog.ShowMessage(LoadString(59166), "", MessageIcon::None, MessageButtons::Ok, false);
    part1 = LoadString(59167);
    // The request moved into the mask's folder; nothing searched, but the
    // folder controls must still tell the truth.
    ReturnToSavedFolder(state);
  } else {
    state.runState.store(RunState::Searching);
    dialog.SetTitle(std::string(kAppTitle) + CodePageText("[検索中]"));
    dialog.SetStatusText(1, "");

    ProgressRecordingSink sink(dialog.ResultsSink());
    state.undecidedLines = 0;
    state.undecidedFiles = 0;
    // A stop also ends the regular-expression matching inside the file being searched.
    regex.WatchStopFlag(&state.stopRequested);
    auto t0 = std::chrono::steady_clock::now();
    PrintingSink printer(sink);
    WalkFolder(state, printer, regex);
    auto t1 = std::chrono::steady_clock::now();
    regex.WatchStopFlag(nullptr);
    int elapsedMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count());

    state.replaceDrive = state.savedDrive;
    ReturnToSavedFolder(state);
    // Every line is in the list before the user hears how the search ended.
    dialog.FlushResults();

    std::string part0 = ReportOutcome(state, dialog, sink.LastProgress(), elapsedMs);
    // Binary searches write no progress; part 0 then keeps "検索中...".
    if (!part0.empty()) dialog.SetStatusText(0, part0);
    part1 = FormatNumbers("検出数(%d):検出ファイル数(%d)", state.hitCount.load(),
                          state.foundCount.load());
  }

  dialog.SetStatusText(1, part1);
  dialog.EnableInputs(true);
  dialog.EnableControl(kIdReplace, state.hitCount.load() > 0 && state.options.regex == 0);
  dialog.SetTitle(kAppTitle);
  int hits = state.hitCount.load();
  state.runState.store(RunState::Idle);
  return hits;
}

}  // namespace talve
