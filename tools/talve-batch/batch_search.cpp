#include "batch_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "checked_links.h"
#include "codepage.h"
#include "drives.h"
#include "request_parsing.h"
#include "string_table.h"

namespace talve::batch {
namespace {

void WriteLine(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

// The full path of the open folder `fd`, as the current folder's would read
// after moving there; empty when it cannot be read.
std::string PathOfFolder(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  ssize_t length = readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

// A start folder as entering it would judge it: each link on the way judged,
// a way from a folder reached through another user's link still through it.
struct JudgedFolder {
  std::shared_ptr<const ListedFolder> folder;
  bool throughForeignLink = false;
};

bool OpenJudged(int base, const std::string& path, bool baseThroughForeignLink,
                JudgedFolder& judged) {
  if (path.empty()) return false;
  LinkWalk walk;
  int fd = walk.OpenFolder(base, path);
  if (fd < 0) return false;
  std::string full = PathOfFolder(fd);
  judged.folder = std::make_shared<const ListedFolder>(fd, std::move(full));
  judged.throughForeignLink = walk.ForeignLink() || (path[0] != '/' && baseThroughForeignLink);
  return true;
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

MessageAnswer BatchView::ShowMessage(const std::string& text, const std::string&, MessageIcon,
                                     MessageButtons buttons, bool, const std::string&) {
  // Keep the order of what the terminal shows.
  std::fflush(out_);
  WriteLine(err_, CodePageToUtf8(text));
  return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void BatchView::AddResultLine(std::string line, const Hit& hit) {
  WriteLine(out_, line);
  if (keepResults_) hits.push_back(hit);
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
