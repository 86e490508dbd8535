// The folder walk: the files of each folder pattern by pattern, then its
// subfolders depth-first, always back in the folder it left.
#include "core/walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_scanner.h"
#include "core/text_matcher.h"
#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/file_readers.h"
#include "platform/listing.h"
#include "platform/temp_file.h"

namespace talve {
namespace {

constexpr std::size_t kStemBytes = 3;
// A ResultTag names lines up to this; no later hit of a file could be tagged exactly.
constexpr std::uint64_t kMaxTaggedLineNumber = UINT32_MAX;

// The extension of `name` lowercased A-Z and cut to 3 bytes equals an
// excluded stem. A dot in the first position does not start an extension.
bool IsExcluded(const SearchState& state, std::string_view name) {
  if (state.excludedCount <= 0) return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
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

class FolderWalk : private PieceHitSink {
 public:
  FolderWalk(SearchState& state, WalkSink& sink, RegexBinding& regex, const WalkTuning& tuning)
      : state_(state),
        sink_(sink),
        binary_(state.options.binary != 0),
        subfolders_(state.options.subfolders != 0),
        oneHit_(state.options.oneHitPerFile != 0),
        matcher_(MakeTextMatcher(ChooseKind(state.options), state.searchString, &regex)),
        scanner_(tuning.blockBytes) {}

  // Searches the current folder and, with subfolders on, every folder below.
  // Without `searchFiles` (a start folder on a pseudo file system) only its
  // subfolders are looked at.
  void WalkHere(bool searchFiles = true) {
    FolderEntries everything;
    if (searchFiles && !SearchFilesHere(everything)) return;
    if (!subfolders_) return;
    // A first pattern that lists every name has listed the subfolders already.
    if (everything.Empty()) everything = ListEntries("*.*");
    // Only the folders are needed below, whatever depth the walk goes to.
    everything.KeepOnly(kAttrFolder);
    WalkSubfolders(everything);
  }

 private:
  static MatchKind ChooseKind(const SearchOptions& options) {
    if (options.binary != 0) return MatchKind::Binary;
    if (options.regex != 0) return MatchKind::Regex;
    return options.caseSensitive != 0 ? MatchKind::Plain : MatchKind::CaseInsensitive;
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
  bool SearchFilesHere(FolderEntries& everything) {
    const std::int32_t patterns = std::min(state_.patternCount, kMaxFilePatterns);
    for (std::int32_t p = 0; p < patterns; ++p) {
      FolderEntries listed;
      bool keep = p == 0 && subfolders_ && ListsEverything(state_.filePatterns[0]);
      FolderEntries& entries = keep ? everything : listed;
      entries = ListEntries(state_.filePatterns[p]);
      for (std::size_t i = 0; i < entries.Count(); ++i) {
        if (LimitReached()) break;
        std::uint32_t attributes = entries.Attributes(i);
        if (IsExcluded(state_, entries.NameView(i))) continue;
        if (attributes & kAttrFolder) continue;
        // Regular files only: a FIFO or device could block or never end.
        if (!(attributes & kAttrArchive)) continue;
        // A replace's unfinished new text (running, or left by a crash).
        if (IsRewriteTemporaryHere(entries.Name(i))) continue;
        if (patterns > 1 && IsAlreadyFound(entries.NameView(i))) continue;
        if (!SearchFile(entries.Name(i), attributes)) continue;  // could not be opened
        if (!binary_ && entered_) ShowProgress();
        if (StopRequested()) return false;
      }
    }
    return true;
  }

  bool IsAlreadyFound(std::string_view name) const {
    std::string path = FullPath(name);
    std::int32_t count = state_.foundCount.load(std::memory_order_relaxed);
    for (std::int32_t i = 0; i < count; ++i) {
      if (state_.foundFiles[i].path == path) return true;
    }
    return false;
  }

  // Phase 2: each subfolder, in listing order, entered by descriptor so that
  // the way back works at any depth and a link swapped in is not followed.
  void WalkSubfolders(const FolderEntries& entries) {
    if (entries.Empty()) return;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return;  // no way back: do not leave
    for (std::size_t i = 0; i < entries.Count(); ++i) {
      if (LimitReached() || lost_) break;
      if (!(entries.Attributes(i) & kAttrFolder)) continue;
      if (entries.Name(i)[0] != '.' && !(entries.Attributes(i) & kAttrLink)) {
        EnterAndWalk(entries.Name(i), here);
      }
      if (StopRequested()) break;
    }
    close(here);
  }

  void EnterAndWalk(const char* name, int here) {
    int folder = open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    // The mount points of proc, sysfs and the like are not entered.
    bool entered = !IsOnPseudoFileSystem(folder) && fchdir(folder) == 0;
    close(folder);
    if (!entered) return;
    WalkHere();
    // Should even the way back fail, nothing more is searched anywhere.
    if (fchdir(here) != 0) lost_ = true;
  }

  // Searches one file; false when it cannot be opened.
  bool SearchFile(const char* name, std::uint32_t attributes) {
    if (!reader_.Open(name)) return false;
    // A pseudo file system's files can be endless (/proc/self/pagemap) or
    // have side effects. Entered folders never lie on one, but a link may
    // lead there.
    if ((attributes & kAttrLink) && IsOnPseudoFileSystem(reader_.Descriptor())) {
      reader_.Close();
      return false;
    }
    name_.assign(name);
    entered_ = false;
    if (binary_) {
      SearchBinary();
    } else {
      std::uint64_t undecidedBefore = matcher_->UndecidedCount();
      // A read error ends the file quietly.
      scanner_.ScanText(reader_, *matcher_, *this, state_.stopRequested);
      CountUndecided(matcher_->UndecidedCount() - undecidedBefore);
    }
    reader_.Close();
    return true;
  }

  // Lines the matcher had no answer for are reported at the end of the search.
  void CountUndecided(std::uint64_t lines) {
    if (lines == 0) return;
    state_.undecidedLines += lines;
    ++state_.undecidedFiles;
  }

  void SearchBinary() {
    auto size = static_cast<std::uint64_t>(reader_.Status().st_size);
    if (size == 0) return;
    std::optional<std::uint64_t> offset =
        scanner_.ScanBinary(reader_, size, *matcher_, state_.stopRequested);
    if (!offset) return;
    WalkHit hit;
    hit.kind = HitKind::Binary;
    hit.fileIndex = EnterHit();
    hit.displayName = displayName_;
    hit.byteOffset = *offset;
    sink_.OnHit(hit);
  }

  bool OnPieceHit(std::string_view piece, std::uint64_t lineNumber, TextMatch match) override {
    if (lineNumber > kMaxTaggedLineNumber) return false;
    WalkHit hit;
    hit.fileIndex = EnterHit();
    hit.lineNumber = static_cast<std::uint32_t>(lineNumber);
    hit.displayName = displayName_;
    hit.piece = piece;
    hit.matchStart = match.start;
    hit.matchLength = match.length;
    sink_.OnHit(hit);
    return !oneHit_;
  }

  // Counts a hit and, at the file's first, enters it in the found-file table.
  // Returns the file's index there.
  std::uint32_t EnterHit() {
    state_.hitCount.fetch_add(1);
    std::int32_t count = state_.foundCount.load(std::memory_order_relaxed);
    if (!entered_) {
      FoundFile& found = state_.foundFiles[count];
      found.path = FullPath(name_);
      RecordOpenFile(found.findRecord);
      displayName_ = subfolders_ ? found.path : name_;
      state_.foundCount.store(++count, std::memory_order_release);
      entered_ = true;
    }
    return static_cast<std::uint32_t>(count - 1);
  }

  // The record of the file being searched, with the identity, size and times
  // it had when it was opened: should it have changed since, the replace
  // finds it changed and leaves it alone.
  void RecordOpenFile(FindRecord& record) {
    if (!StatEntry(".", name_, record)) {
      record = FindRecord{};
      record.name = name_;
      record.attributes = kAttrArchive;
    }
    const struct stat& opened = reader_.Status();
    record.size = static_cast<std::uint64_t>(opened.st_size);
    record.device = opened.st_dev;
    record.inode = opened.st_ino;
    record.writeTime = {opened.st_mtim.tv_sec, opened.st_mtim.tv_nsec};
    record.changeTime = {opened.st_ctim.tv_sec, opened.st_ctim.tv_nsec};
  }

  void ShowProgress() { sink_.OnProgress(state_.hitCount.load(), state_.foundCount.load()); }

  SearchState& state_;
  WalkSink& sink_;
  const bool binary_;
  const bool subfolders_;
  const bool oneHit_;
  std::unique_ptr<TextMatcher> matcher_;
  BlockScanner scanner_;
  BinaryReader reader_;
  std::string name_;         // the file being searched
  bool entered_ = false;     // entered in foundFiles during this visit
  bool lost_ = false;        // a way back failed
  std::string displayName_;  // of the file being searched, once it has hits
};

}  // namespace

void WalkFolder(SearchState& state, WalkSink& sink, RegexBinding& regex, const WalkTuning& tuning) {
  int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FolderWalk walk(state, sink, regex, tuning);
  walk.WalkHere(start < 0 || !IsOnPseudoFileSystem(start));
  if (start >= 0) {
    if (fchdir(start) != 0) {
      // Nothing better is possible: the start folder is no longer reachable.
    }
    close(start);
  }
}

}  // namespace talve
