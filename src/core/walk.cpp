// The folder walk: the files of each folder pattern by pattern, then its
// subfolders depth-first, always back in the folder it left.
#include "core/walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_scanner.h"
#include "core/string_table.h"
#include "core/text_matcher.h"
#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/file_readers.h"
#include "platform/listing.h"
#include "platform/temp_file.h"

namespace talve {
namespace {

constexpr std::size_t kMaxResultLineBytes = 1023;
constexpr std::size_t kStemBytes = 3;

bool IsChecked(std::int32_t option) { return option == 1; }

// Fixed texts of the walk in the code page, made once per walk.
struct WalkTexts {
  std::string progressHead = CodePageText("検索中...[検出数(");
  std::string progressMiddle = CodePageText("):検出ファイル数(");
  std::string progressTail = CodePageText(")]");
  std::string byteSuffix = CodePageText("バイト目");
};

// The extension of `name` lowercased A-Z and cut to 3 bytes equals an
// excluded stem. A dot in the first position does not start an extension.
bool IsExcluded(const SearchState& state, const std::string& name) {
  if (state.excludedCount <= 0) return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  char stem[kStemBytes];
  std::size_t length = std::min(kStemBytes, name.size() - dot - 1);
  std::memcpy(stem, name.data() + dot + 1, length);
  LowerAscii(stem, length);
  std::string_view extension(stem, length);
  for (std::int32_t i = 0; i < state.excludedCount && i < kMaxExcludedStems; ++i) {
    if (extension == state.excludedStems[i]) return true;
  }
  return false;
}

// Cuts a results line to 1023 bytes without splitting a character.
void CutResultLine(std::string& line) {
  if (line.size() > kMaxResultLineBytes) line = CutAtCharBoundary(line, kMaxResultLineBytes);
}

class FolderWalk : private PieceHitSink {
 public:
  FolderWalk(SearchState& state, WalkSink& sink, RegexBinding& regex)
      : state_(state),
        sink_(sink),
        binary_(IsChecked(state.options.binary)),
        subfolders_(IsChecked(state.options.subfolders)),
        oneHit_(IsChecked(state.options.oneHitPerFile)),
        matcher_(MakeTextMatcher(ChooseKind(state.options), state.searchString, &regex)),
        scanner_(TheBlockScanner()) {}

  // Searches the current folder and, with subfolders on, every folder below.
  void WalkHere() {
    std::vector<FindRecord> everything;
    if (!SearchFilesHere(everything)) return;
    if (!subfolders_) return;
    // A first pattern that lists every name has listed the subfolders already.
    if (everything.empty()) everything = ListFolder("*.*");
    WalkSubfolders(everything);
  }

 private:
  static MatchKind ChooseKind(const SearchOptions& options) {
    if (IsChecked(options.binary)) return MatchKind::Binary;
    if (IsChecked(options.regex)) return MatchKind::Regex;
    return IsChecked(options.caseSensitive) ? MatchKind::Plain : MatchKind::CaseInsensitive;
  }

  bool LimitReached() const {
    return state_.foundCount.load(std::memory_order_relaxed) >= kMaxFoundFiles;
  }
  bool StopRequested() const { return state_.stopRequested.load() != 0; }

  static bool ListsEverything(const std::string& pattern) {
    return pattern == "*.*" || pattern == "*";
  }

  // Phase 1. False when a stop was seen (the caller returns at once). When
  // the first pattern lists every name, its listing is left in `everything`.
  bool SearchFilesHere(std::vector<FindRecord>& everything) {
    const std::int32_t patterns = std::min(state_.patternCount, kMaxFilePatterns);
    for (std::int32_t p = 0; p < patterns; ++p) {
      std::vector<FindRecord> entries = ListFolder(state_.filePatterns[p]);
      if (p == 0 && subfolders_ && ListsEverything(state_.filePatterns[0])) {
        everything = entries;
      }
      for (const FindRecord& entry : entries) {
        if (LimitReached()) break;
        if (IsExcluded(state_, entry.name)) continue;
        if (entry.attributes & kAttrFolder) continue;
        // Regular files only: a FIFO or device could block or never end.
        if (!(entry.attributes & kAttrArchive)) continue;
        // A replace's unfinished new text (running, or left by a crash).
        if (IsRewriteTemporary(entry.name, entry.inode)) continue;
        if (patterns > 1 && IsAlreadyFound(entry.name)) continue;
        if (!SearchFile(entry)) continue;  // could not be opened
        if (!binary_ && entered_) ShowProgress();
        if (StopRequested()) return false;
      }
    }
    return true;
  }

  bool IsAlreadyFound(const std::string& name) const {
    std::string path = FullPath(name);
    std::int32_t count = state_.foundCount.load(std::memory_order_relaxed);
    for (std::int32_t i = 0; i < count; ++i) {
      if (state_.foundFiles[i].path == path) return true;
    }
    return false;
  }

  // Phase 2: each subfolder, in listing order, entered by descriptor so that
  // the way back works at any depth and a link swapped in is not followed.
  void WalkSubfolders(const std::vector<FindRecord>& entries) {
    if (entries.empty()) return;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return;  // no way back: do not leave
    for (const FindRecord& entry : entries) {
      if (LimitReached() || lost_) break;
      if (!(entry.attributes & kAttrFolder)) continue;
      if (entry.name[0] != '.' && !(entry.attributes & kAttrLink) &&
          !IsPseudoFileSystemFolder(entry.name)) {
        EnterAndWalk(entry.name, here);
      }
      if (StopRequested()) break;
    }
    close(here);
  }

  void EnterAndWalk(const std::string& name, int here) {
    int folder = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    bool entered = fchdir(folder) == 0;
    close(folder);
    if (!entered) return;
    WalkHere();
    // Should even the way back fail, nothing more is searched anywhere.
    if (fchdir(here) != 0) lost_ = true;
  }

  // Searches one file; false when it cannot be opened.
  bool SearchFile(const FindRecord& entry) {
    if (!reader_.Open(entry.name)) return false;
    entry_ = &entry;
    entered_ = false;
    if (binary_) {
      SearchBinary(entry);
    } else {
      scanner_.ScanText(reader_, *matcher_, *this);  // a read error ends the file quietly
    }
    reader_.Close();
    return true;
  }

  void SearchBinary(const FindRecord& entry) {
    if (entry.size == 0) return;
    std::optional<std::uint64_t> offset = scanner_.ScanBinary(reader_, entry.size, *matcher_);
    if (!offset) return;
    std::uint32_t index = EnterHit();
    std::string line = displayName_;
    line += ':';
    line += std::to_string(*offset);
    line += texts_.byteSuffix;
    CutResultLine(line);
    sink_.AddResultLine(std::move(line), MakeResultTag(index, 0));
  }

  bool OnPieceHit(const char* piece, std::size_t length, std::uint64_t lineNumber) override {
    // The tag cannot name a line past this; no later hit could be tagged exactly.
    if (lineNumber > UINT32_MAX) return false;
    std::uint32_t index = EnterHit();
    std::size_t shown = length;
    if (shown > 0 && piece[shown - 1] == '\n') {
      --shown;
      if (shown > 0 && piece[shown - 1] == '\r') --shown;
    }
    // The list holds C texts: what follows a NUL byte is not shown.
    if (const void* nul = std::memchr(piece, '\0', shown)) {
      shown = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
    }
    std::string line;
    line.reserve(displayName_.size() + 16 + std::min(shown, kMaxResultLineBytes));
    line += displayName_;
    line += '[';
    line += std::to_string(lineNumber);
    line += "]: ";
    line.append(piece, std::min(shown, kMaxResultLineBytes + 4));
    CutResultLine(line);
    sink_.AddResultLine(std::move(line),
                        MakeResultTag(index, static_cast<std::uint32_t>(lineNumber)));
    return !oneHit_;
  }

  // Counts a hit and, at the file's first, enters it in the found-file table.
  // Returns the file's index there.
  std::uint32_t EnterHit() {
    state_.hitCount.fetch_add(1);
    std::int32_t count = state_.foundCount.load(std::memory_order_relaxed);
    if (!entered_) {
      FoundFile& found = state_.foundFiles[count];
      found.path = FullPath(entry_->name);
      found.findRecord = *entry_;
      displayName_ = subfolders_ ? found.path : entry_->name;
      state_.foundCount.store(++count, std::memory_order_release);
      entered_ = true;
    }
    return static_cast<std::uint32_t>(count - 1);
  }

  void ShowProgress() {
    std::string text = texts_.progressHead;
    text += std::to_string(state_.hitCount.load());
    text += texts_.progressMiddle;
    text += std::to_string(state_.foundCount.load());
    text += texts_.progressTail;
    sink_.SetProgressText(text);
  }

  SearchState& state_;
  WalkSink& sink_;
  const WalkTexts texts_;
  const bool binary_;
  const bool subfolders_;
  const bool oneHit_;
  std::unique_ptr<TextMatcher> matcher_;
  BlockScanner& scanner_;
  BinaryReader reader_;
  const FindRecord* entry_ = nullptr;  // the file being searched
  bool entered_ = false;               // entered in foundFiles during this visit
  bool lost_ = false;                  // a way back failed
  std::string displayName_;
};

}  // namespace

void WalkFolder(SearchState& state, WalkSink& sink, RegexBinding& regex) {
  int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FolderWalk walk(state, sink, regex);
  walk.WalkHere();
  if (start >= 0) {
    if (fchdir(start) != 0) {
      // Nothing better is possible: the start folder is no longer reachable.
    }
    close(start);
  }
}

}  // namespace talve
