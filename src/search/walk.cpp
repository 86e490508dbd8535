// The folder walk: the files of each folder pattern by pattern, then its
// subfolders depth-first, each folder listed once and opened through its
// parent's descriptor. The walk decides the order; the folders are listed
// ahead (listing_ahead.h) and the files searched by the stage it hands them
// to.
#include "walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "archive_search.h"
#include "codepage.h"
#include "commit_stage.h"
#include "descriptor_limit.h"
#include "file_search.h"
#include "hit_lines.h"
#include "listing.h"
#include "listing_ahead.h"
#include "request_parsing.h"
#include "searcher_pool.h"
#include "temp_file.h"

namespace talve {
namespace {

// Searches each file on the walk's thread before the walk goes on, its hits
// committed as they are found.
class InlineSearch : public FileStage, private FileHitReceiver {
 public:
  InlineSearch(const SearchRequest& request, const StopFlag& stop, RegexBinding& regex,
               const WalkTuning& tuning, CommitStage& commit)
      : stop_(stop),
        commit_(commit),
        searcher_(request, stop, regex, tuning.blockBytes, tuning.beforeOpen) {
    if (commit.TakesLines()) lines_.emplace(request);
  }

  void Submit(FileToSearch file) override {
    if (!commit_.BeginFile(file)) return;
    if (lines_) lines_->StartFile(file);
    FileSearchEnd end;
    searcher_.Search(file, *this, stop_, end);
    commit_.EndFile(end);
  }
  void Finish() override {}

 private:
  bool OnFoundHit(const FoundHit& hit, const FindRecord& record) override {
    if (!lines_) return commit_.CommitHit(hit, record);
    FoundHit withLine = hit;
    withLine.line = lines_->Line(hit, withLine.hit);
    return commit_.CommitHit(withLine, record);
  }

  const StopFlag& stop_;
  CommitStage& commit_;
  FileSearcher searcher_;
  std::optional<HitLineMaker> lines_;  // where the sink takes lines
};

// Decides which files are searched and in what order, and hands each one to
// `stage` as soon as it is known.
class FolderWalk {
 public:
  // `archives`, when set, searches the compressed files and archives.
  FolderWalk(const SearchRequest& request, const SearchResults& results, const StopFlag& stop,
             FileStage& stage, ListingAhead& listings, ArchiveSearch* archives)
      : request_(request),
        results_(results),
        stop_(stop),
        stage_(stage),
        listings_(listings),
        archives_(archives),
        subfolders_(request.options.subfolders != 0) {}

  // Searches the folder of `node`, and with subfolders on every folder below.
  // Without `searchFiles` (a start folder on a pseudo file system) only its
  // subfolders are looked at.
  void WalkHere(ListingAhead::Node* node, bool searchFiles = true) {
    FolderListing& listing = ListingAhead::Listing(node);
    if (!listing.folder) return;
    if (searchFiles && !SearchFilesHere(listing)) return;
    if (!subfolders_) return;
    // Only the folders are needed below, whatever depth the walk goes to.
    listing.entries = FolderEntries();
    WalkSubfolders(node, listing.subfolders.Count());
  }

 private:
  bool LimitReached() const {
    return results_.foundCount.load(std::memory_order_relaxed) >= kMaxFoundFiles;
  }
  bool StopRequested() const { return stop_.load() != 0; }

  // Phase 1, pattern by pattern over the one listing. False when a stop was
  // seen (the caller returns at once).
  bool SearchFilesHere(const FolderListing& listing) {
    const FolderEntries& entries = listing.entries;
    const std::int32_t patterns = std::min(request_.patternCount, kMaxFilePatterns);
    for (std::int32_t p = 0; p < patterns; ++p) {
      const std::string& pattern = request_.filePatterns[p];
      for (std::size_t i = 0; i < entries.Count(); ++i) {
        if (LimitReached()) break;
        if (!WildcardMatch(pattern, entries.NameView(i))) continue;
        std::uint32_t attributes = entries.Attributes(i);
        if (IsExcludedName(request_, entries.NameView(i))) continue;
        if (attributes & kAttrFolder) continue;
        // Regular files only: a FIFO or device could block or never end.
        if (!(attributes & kAttrRegularFile)) continue;
        // A replace's unfinished new text (running, or left by a crash).
        if (IsRewriteTemporaryAt(listing.folder->fd, entries.Name(i))) continue;
        // Opened as archives below, whatever the masks say of their own names.
        if (archives_ && OpensAsArchive(request_, entries.NameView(i))) continue;
        stage_.Submit({listing.folder, std::string(entries.NameView(i)), attributes});
        if (StopRequested()) return false;
      }
    }
    return !archives_ || SearchArchivesHere(listing);
  }

  // Phase 1 continued: the compressed files and archives of this folder in
  // listing order, after its other files, each searched through to its end;
  // the one listing serves them too.
  bool SearchArchivesHere(const FolderListing& listing) {
    const FolderEntries& entries = listing.entries;
    bool committed = false;
    for (std::size_t i = 0; i < entries.Count(); ++i) {
      if (LimitReached()) break;
      std::uint32_t attributes = entries.Attributes(i);
      std::string_view name = entries.NameView(i);
      if (!OpensAsArchive(request_, name) || IsExcludedName(request_, name)) continue;
      if (!(attributes & kAttrRegularFile) || (attributes & kAttrFolder)) continue;
      // Members are committed on this thread: what was handed on goes first.
      if (!committed) stage_.Finish();
      committed = true;
      archives_->Search({listing.folder, std::string(name), attributes});
      if (StopRequested()) return false;
    }
    return true;
  }

  // Phase 2: each subfolder in listing order, opened through its parent's
  // descriptor so that a link swapped in is not followed.
  void WalkSubfolders(ListingAhead::Node* node, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (LimitReached()) break;
      ListingAhead::Node* child = listings_.Enter(node, i);
      WalkHere(child);
      listings_.Leave(child);
      if (StopRequested()) break;
    }
  }

  const SearchRequest& request_;
  const SearchResults& results_;
  const StopFlag& stop_;
  FileStage& stage_;
  ListingAhead& listings_;
  ArchiveSearch* const archives_;
  const bool subfolders_;
};

// One per core unless the tuning or the request says how many.
int SearcherThreads(const SearchRequest& request, const WalkTuning& tuning) {
  int threads = tuning.threads > 0 ? tuning.threads : request.threads;
  if (threads <= 0) {
    threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxWalkThreads);
  }
  return std::min(threads, kMaxWalkThreads);
}

// What the walk may keep open at once, under the process's limit: a
// descriptor per folder listed ahead, per file in flight (its folder's), per
// file being read and per listing being made, besides the folders on the
// walk's way down, those left and not yet closed, and the rest of the
// process's.
struct DescriptorBudget {
  std::size_t filesInFlight = kMaxFilesInFlight;
  std::size_t foldersAhead = kFoldersAhead;
  std::size_t mostAhead = kMostFoldersAhead;
  int table = 0;  // descriptors the walk may reach
};

DescriptorBudget BudgetDescriptors(int threads) {
  const int limit = DescriptorLimit(1 << 20);
  const int reserved = std::min(128, limit / 4);
  const int spare = std::max(limit - reserved - 2 * threads, 8);
  DescriptorBudget budget;
  budget.mostAhead = std::clamp<std::size_t>(spare / 5, 2, kMostFoldersAhead);
  budget.foldersAhead = std::clamp<std::size_t>(budget.mostAhead / 4, 1, kFoldersAhead);
  budget.filesInFlight = std::clamp<std::size_t>(spare - budget.mostAhead, 1, kMaxFilesInFlight);
  budget.table = std::min<int>(
      limit, reserved + 2 * threads + static_cast<int>(budget.filesInFlight + budget.mostAhead));
  return budget;
}

std::unique_ptr<FileStage> MakeStage(const SearchRequest& request, const StopFlag& stop,
                                     RegexBinding& regex, const WalkTuning& tuning,
                                     CommitStage& commit, ListingAhead& listings, int threads,
                                     std::size_t filesInFlight) {
  if (threads > 1) {
    SearcherSetup setup{&request,
                        &stop,
                        &regex,
                        tuning.blockBytes,
                        tuning.bytesInFlight > 0 ? tuning.bytesInFlight : kMaxBytesInFlight,
                        tuning.beforeOpen,
                        &listings,
                        filesInFlight};
    auto pool = std::make_unique<SearcherPool>(threads, setup, commit, stop);
    if (pool->Started()) return pool;
  }
  return std::make_unique<InlineSearch>(request, stop, regex, tuning, commit);
}

}  // namespace

void WalkFolder(const SearchRequest& request, const std::shared_ptr<const ListedFolder>& start,
                SearchResults& results, const StopFlag& stop, WalkSink& sink, RegexBinding& regex,
                const WalkTuning& tuning) {
  CommitStage commit(request, results, stop, sink);
  const int threads = SearcherThreads(request, tuning);
  const DescriptorBudget budget = BudgetDescriptors(threads);
  // Outlives the stage, whose threads make its listings.
  ListingAhead listings(request, tuning.beforeListing);
  listings.SetAhead(budget.foldersAhead, budget.mostAhead);
  ReserveDescriptorTable(budget.table);
  std::unique_ptr<FileStage> stage =
      MakeStage(request, stop, regex, tuning, commit, listings, threads, budget.filesInFlight);
  // Out of descriptors, the walk commits what is in flight and tries again.
  listings.SetShortOfDescriptors([&stage] { stage->Finish(); });
  std::unique_ptr<ArchiveSearch> archives;
  if (request.searchArchives) {
    archives = std::make_unique<ArchiveSearch>(request, stop, regex, tuning.blockBytes,
                                               tuning.expansion, commit, results);
  }
  FolderWalk walk(request, results, stop, *stage, listings, archives.get());
  const bool onPseudo = start->fd >= 0 && IsOnPseudoFileSystem(start->fd);
  walk.WalkHere(listings.Start(start, onPseudo), !onPseudo);
  // What was listed ahead of a walk that ended early is not wanted.
  listings.Close();
  stage->Finish();
}

}  // namespace talve
