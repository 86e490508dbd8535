#include "batch_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "batch_color.h"
#include "codepage.h"
#include "drives.h"
#include "listed_folder.h"
#include "request_parsing.h"
#include "result_printer.h"
#include "string_table.h"

namespace talve::batch {
namespace {

// Results lines are gathered into writes of this size; to a terminal they go
// out about as often as the stream's own buffer would let them.
constexpr std::size_t kResultsWriteBytes = 1 << 20;
constexpr std::size_t kTerminalWriteBytes = 1 << 12;

void WriteLine(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

// The search string, the options and the exclusions as the dialog's request
// takes them from boxes checked as `options` says.
SearchRequest BuildRequest(const BatchOptions& options) {
  SearchRequest request;
  request.searchString = CutAtCharBoundary(options.searchString, kMaxSearchStringBytes);
  if (options.Has(kOptExclude)) {
    request.excludedCount = ParseExcludedStems(options.excludeText, request.excludedStems);
  }
  request.options.caseSensitive = options.Has(kOptCaseSensitive);
  request.options.subfolders = options.Has(kOptSubfolders);
  request.options.oneHitPerFile = options.Has(kOptOneHit);
  request.options.regex = options.Has(kOptRegex);
  request.options.binary = options.Has(kOptBinary);
  request.fuzzy = options.Has(kOptFuzzy);
  // A binary search folds ASCII letters only, on both sides.
  if (!request.options.caseSensitive) {
    if (request.options.binary) {
      LowerAscii(request.searchString);
    } else {
      LowerMultibyte(request.searchString);
    }
  }
  request.codePage = CurrentCodePage();
  request.threads = options.threads;
  request.detectEncoding = options.detectEncoding;
  request.searchArchives = options.searchArchives;
  request.regexReplace = options.regexReplace;
  return request;
}

// The file-mask text with its patterns lowercased A-Z; the folder part stays
// as typed.
std::string FileMask(const BatchOptions& options) {
  std::string mask = CutAtCharBoundary(options.mask, kMaxBoxTextBytes);
  std::size_t slash = mask.rfind('/');
  std::size_t patternStart = slash == std::string::npos ? 0 : slash + 1;
  LowerAscii(mask.data() + patternStart, mask.size() - patternStart);
  if (mask.empty()) mask = "*.*";
  return mask;
}

}  // namespace

BatchView::BatchView(std::FILE* out, std::FILE* err, bool messageAtEnd, bool keepResults)
    : out_(out),
      err_(err),
      messageAtEnd_(messageAtEnd),
      keepResults_(keepResults),
      writeBytes_(isatty(fileno(out)) ? kTerminalWriteBytes : kResultsWriteBytes) {
  pending_.reserve(writeBytes_ + kMaxResultLineBytes + 1);
}

BatchView::~BatchView() { FlushResults(); }

MessageAnswer BatchView::ShowMessage(const std::string& text, const std::string&, MessageIcon,
                                     MessageButtons buttons, bool, const std::string&) {
  // Keep the order of what the terminal shows.
  FlushResults();
  std::fflush(out_);
  WriteLine(err_, CodePageToUtf8(text));
  return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void BatchView::AddResultLine(std::string_view line, const Hit& hit) {
  if (colorState_ && hit.file < static_cast<std::uint32_t>(colorState_->foundCount.load())) {
    const FoundFile& file = colorState_->foundFiles[hit.file];
    pending_ += ColoredLine(line, hit, colorSubfolders_ ? file.path : file.findRecord.name);
  } else {
    pending_ += line;
  }
  pending_ += '\n';
  if (pending_.size() >= writeBytes_) FlushResults();
  if (keepResults_) hits.push_back(hit);
}

void BatchView::FlushResults() {
  if (pending_.empty()) return;
  // A failed write leaves its mark on the stream, which the end looks at.
  std::fwrite(pending_.data(), 1, pending_.size(), out_);
  pending_.clear();
}

SearchOutcome RunBatchSearch(const BatchOptions& options, SearchState& state, RegexBinding& regex,
                             BatchView& view, std::FILE* err) {
  if (options.Has(kOptRegex) && !regex.Open()) {
    WriteLine(err, "talve-batch: the regular-expression library (libjre32.so) is not available");
    return SearchOutcome::kRequestFailed;
  }
  auto warn = [&view](MessageId message) {
    view.ShowMessage(LoadString(message), "", MessageIcon::Warning, MessageButtons::Ok, false);
    return SearchOutcome::kRequestFailed;
  };
  JudgedFolder start;
  if (!OpenJudged(AT_FDCWD, options.folder, false, start)) {
    return warn(MessageId::kFolderChangeFailed);
  }
  SearchRequest request = BuildRequest(options);
  if (request.searchString.empty()) return warn(MessageId::kNoSearchString);
  // Where the search began, as the replace goes back to it.
  state.savedFolder = start.folder->path;
  state.savedDrive = DriveTable::Instance().DriveOfPath(state.savedFolder);

  FileMaskSplit split = SplitFileMask(FileMask(options));
  if (split.hasFolder) {
    JudgedFolder inMask;
    if (!OpenJudged(start.folder->fd, split.folder, start.throughForeignLink, inMask)) {
      return warn(MessageId::kBadFolder);
    }
    start = std::move(inMask);
  }
  request.filePatterns = split.patterns;
  request.patternCount = split.patternCount;
  // Searched all the same; only the replace refuses what lies beyond the link.
  state.startThroughForeignLink = start.throughForeignLink;

  view.SetStatusText(kStatusProgress, CodePageText("検索中..."));
  state.closeAfterJob.store(0);
  state.stopRequested.store(0);
  state.hitCount.store(0);
  state.foundCount.store(0);
  SearchOutcome outcome = RunSearchJob(state, view, regex, request, start.folder);
  std::fflush(stdout);
  return outcome;
}

bool SearchSucceeded(SearchOutcome outcome) {
  switch (outcome) {
    case SearchOutcome::kFinished:
    case SearchOutcome::kStopped:
    case SearchOutcome::kTableFull:
      return true;
    case SearchOutcome::kBadPattern:
    case SearchOutcome::kUndecidedLines:
    case SearchOutcome::kRequestFailed:
      break;
  }
  return false;
}

void PrintStatusLines(const std::string (&statusText)[2], std::FILE* err) {
  WriteLine(err, "status0: " + CodePageToUtf8(statusText[kStatusProgress]));
  WriteLine(err, "status1: " + CodePageToUtf8(statusText[kStatusCounts]));
}

}  // namespace talve::batch
