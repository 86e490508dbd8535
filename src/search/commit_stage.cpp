#include "commit_stage.h"

#include <algorithm>

#include "hit_lines.h"

namespace talve {

CommitStage::CommitStage(const SearchRequest& request, SearchResults& results, const StopFlag& stop,
                         WalkSink& sink)
    : state_(results),
      stop_(stop),
      sink_(sink),
      binary_(request.options.binary != 0),
      subfolders_(request.options.subfolders != 0),
      checkDuplicates_(std::min(request.patternCount, kMaxFilePatterns) > 1),
      takesLines_(sink.TakesLines()) {}

bool CommitStage::Ended() const {
  return stopSeen_ || state_.foundCount.load(std::memory_order_relaxed) >= kMaxFoundFiles;
}

bool CommitStage::BeginFile(const FileToSearch& file) {
  if (stop_.load() != 0) stopSeen_ = true;
  if (Ended()) return false;
  file_ = &file;
  hasPath_ = false;
  entered_ = false;
  lastBlock_ = 0;
  // A file listed by two patterns is searched and reported once, under the
  // first pattern that found a hit in it.
  return !(checkDuplicates_ && IsAlreadyFound());
}

bool CommitStage::CommitHit(const FoundHit& found, const FindRecord& record) {
  if (stopSeen_ && found.block != lastBlock_) return false;
  Hit hit = found.hit;
  hit.file = EnterHit(found, record);
  if (takesLines_) {
    sink_.OnLine(hit, found.line);
  } else {
    sink_.OnHit(hit, displayName_, hit.kind == HitKind::Text ? found.piece : std::string_view());
  }
  lastBlock_ = found.block;
  if (stop_.load() != 0) stopSeen_ = true;
  return true;
}

void CommitStage::EndFile(const FileSearchEnd& end) {
  if (entered_) {
    // Decided by the file's end: a file that began in ASCII may turn out to be
    // in another encoding after its first hits.
    FoundFile& found = state_.foundFiles[state_.foundCount.load(std::memory_order_relaxed) - 1];
    found.encoding.store(end.encoding, std::memory_order_relaxed);
  }
  if (!binary_ && entered_) sink_.OnProgress(state_.hitCount.load(), state_.foundCount.load());
  if (end.undecidedLines > 0) {
    state_.undecidedLines += end.undecidedLines;
    ++state_.undecidedFiles;
  }
  file_ = nullptr;
}

// The path the current folder and the bare name make, as the walk that
// searched in its current folder made it.
const std::string& CommitStage::Path() {
  if (!hasPath_) {
    path_ = FoundFilePath(*file_);
    hasPath_ = true;
  }
  return path_;
}

bool CommitStage::IsAlreadyFound() {
  const std::string& path = Path();
  std::int32_t count = state_.foundCount.load(std::memory_order_relaxed);
  for (std::int32_t i = 0; i < count; ++i) {
    if (state_.foundFiles[i].path == path) return true;
  }
  return false;
}

// Counts a hit and, at the file's first, enters it in the found-file table.
// Returns the file's index there.
std::uint32_t CommitStage::EnterHit(const FoundHit& hit, const FindRecord& record) {
  // The walk's thread is the one writer: a plain store, no locked add per hit.
  state_.hitCount.store(state_.hitCount.load(std::memory_order_relaxed) + 1,
                        std::memory_order_release);
  std::int32_t count = state_.foundCount.load(std::memory_order_relaxed);
  if (!entered_) {
    FoundFile& found = state_.foundFiles[count];
    found.path = Path();
    found.findRecord = record;
    found.member = file_->member;
    found.encoding.store(hit.hit.encoding, std::memory_order_relaxed);
    displayName_ = subfolders_ ? found.path : file_->name;
    state_.foundCount.store(++count, std::memory_order_release);
    entered_ = true;
  }
  return static_cast<std::uint32_t>(count - 1);
}

}  // namespace talve
