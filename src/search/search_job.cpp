#include "search_job.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "result_printer.h"
#include "string_table.h"
#include "walk.h"

namespace talve {
namespace {

// The fuzzy mode is written before every compile so that it never carries
// over from an earlier search. An unloaded library counts as a refusal.
bool CompileSearchString(const SearchRequest& request, RegexBinding& regex) {
  if (!regex.IsOpen()) return false;
  regex.SetFuzzy(request.fuzzy ? 1 : 0);
  return regex.Compile(request.searchString.c_str(), request.codePage) != 0;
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
  std::snprintf(buffer, sizeof buffer, LoadString(MessageId::kUndecidedLines).c_str(),
                static_cast<unsigned long long>(state.undecidedFiles),
                static_cast<unsigned long long>(state.undecidedLines));
  return buffer;
}

// "" when every member of the archives searched was read; otherwise how many
// could not be, and how many were ended as they expanded too far.
std::string PackedText(const SearchState& state) {
  std::string text;
  char buffer[256];
  if (state.unreadableMembers > 0) {
    std::snprintf(buffer, sizeof buffer, LoadString(MessageId::kUnreadableMembers).c_str(),
                  static_cast<unsigned long long>(state.unreadableMembers));
    text = buffer;
  }
  if (state.oversizedMembers > 0) {
    std::snprintf(buffer, sizeof buffer, LoadString(MessageId::kOversizedMembers).c_str(),
                  static_cast<unsigned long long>(state.oversizedMembers));
    text += text.empty() ? buffer : std::string(" ") + buffer;
  }
  return text;
}

std::string WithUndecided(std::string part0, const std::string& undecided) {
  if (undecided.empty()) return part0;
  return part0.empty() ? undecided : part0 + " " + undecided;
}

SearchOutcome WithUndecided(SearchOutcome outcome, const std::string& undecided) {
  return undecided.empty() ? outcome : SearchOutcome::kUndecidedLines;
}

// How the walk ended: its message first, as the box holds the worker, then
// the part-0 text. Undecided lines are always told: at a normal end in a box
// of their own, in place of the end message, since "nothing was found" would
// not be true; after a stop or a full table in part 0.
struct Report {
  SearchOutcome outcome;
  std::string part0;
};

Report ReportWalkEnd(SearchState& state, JobView& view, int elapsedMs) {
  const std::string undecided = UndecidedText(state);
  if (state.foundCount.load() >= kMaxFoundFiles) {
    view.ShowMessage(LoadString(MessageId::kTooManyFiles), "", MessageIcon::Warning,
                     MessageButtons::Ok, true);
    // The walk's last progress text would read as if it were still running.
    return {WithUndecided(SearchOutcome::kTableFull, undecided),
            WithUndecided(FormatNumbers("検索中断(該当ファイル%d個)(検索時間:%dms)", kMaxFoundFiles,
                                        elapsedMs),
                          undecided)};
  }
  if (state.stopRequested.load() != 0) {
    view.EnableInputs(true);
    view.ShowMessage(LoadString(MessageId::kSearchStopped), "", MessageIcon::None,
                     MessageButtons::Ok, false);
    return {WithUndecided(SearchOutcome::kStopped, undecided),
            WithUndecided(CodePageText("検索中断"), undecided)};
  }
  if (!undecided.empty()) {
    view.ShowMessage(undecided, "", MessageIcon::Warning, MessageButtons::Ok, true);
  } else if (view.MessageAtEndChecked()) {
    MessageId message =
        state.hitCount.load() != 0 ? MessageId::kSearchFinished : MessageId::kNothingFound;
    std::string text = LoadString(message);
    if (std::string packed = PackedText(state); !packed.empty()) text += "\n" + packed;
    view.ShowMessage(text, "", MessageIcon::Information, MessageButtons::Ok, true);
  }
  return {WithUndecided(SearchOutcome::kFinished, undecided),
          WithUndecided(FormatNumbers("検索終了(検索時間:%dms)", elapsedMs), undecided)};
}

// The members left unsearched are told in part 0 as well.
Report ReportOutcome(SearchState& state, JobView& view, int elapsedMs) {
  Report report = ReportWalkEnd(state, view, elapsedMs);
  report.part0 = WithUndecided(report.part0, PackedText(state));
  return report;
}

// The walk with its clock, the way back and the outcome told.
SearchOutcome SearchAndReport(SearchState& state, JobView& view, RegexBinding& regex,
                              const SearchRequest& request,
                              const std::shared_ptr<const ListedFolder>& start) {
  state.runState.store(RunState::Searching);
  view.SetTitle(std::string(kAppTitle) + CodePageText("[検索中]"));
  view.SetStatusText(kStatusCounts, "");

  state.undecidedLines = 0;
  state.undecidedFiles = 0;
  state.unreadableMembers = 0;
  state.oversizedMembers = 0;
  // A stop also ends the regular-expression matching inside the file being searched.
  regex.WatchStopFlag(&state.stopRequested);
  state.searchFolder = start->path;
  auto t0 = std::chrono::steady_clock::now();
  PrintingSink printer(view.ResultsSink());
  WalkFolder(request, start, state, state.stopRequested, printer, regex);
  auto t1 = std::chrono::steady_clock::now();
  regex.WatchStopFlag(nullptr);
  int elapsedMs =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count());

  state.replaceDrive = state.savedDrive;
  // Every line is in the list before the user hears how the search ended.
  view.FlushResults();

  Report report = ReportOutcome(state, view, elapsedMs);
  view.SetStatusText(kStatusProgress, report.part0);
  return report.outcome;
}

}  // namespace

SearchOutcome RunSearchJob(SearchState& state, JobView& view, RegexBinding& regex,
                           const SearchRequest& request,
                           const std::shared_ptr<const ListedFolder>& start) {
  state.request = request;

  SearchOutcome outcome = SearchOutcome::kBadPattern;
  std::string part1;
  if (request.options.regex && !CompileSearchString(request, regex)) {
    view.ShowMessage(LoadString(MessageId::kRegexError), "", MessageIcon::None, MessageButtons::Ok,
                     false);
    part1 = LoadString(MessageId::kRegexLibraryError);
  } else {
    outcome = SearchAndReport(state, view, regex, request, start);
    part1 = FormatNumbers("検出数(%d):検出ファイル数(%d)", state.hitCount.load(),
                          state.foundCount.load());
  }

  view.SetStatusText(kStatusCounts, part1);
  view.EnableInputs(true);
  // A binary hit names no line to rewrite, and a regular expression's hits
  // are replaced only where the switch lets the replace use its groups:
  // otherwise Replace could only refuse.
  view.EnableReplace(state.hitCount.load() > 0 && !request.options.binary &&
                     (!request.options.regex || AllowsRegexReplace(request)));
  view.SetTitle(kAppTitle);
  state.runState.store(RunState::Idle);
  return outcome;
}

}  // namespace talve
