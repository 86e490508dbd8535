// Searching files on several threads while the walk goes on: the walk hands
// each file over as soon as it is known, a pool of searcher threads reads
// them, and the walk's thread commits the finished files strictly in walk
// order through the commit stage.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "commit_stage.h"
#include "file_search.h"
#include "listing_ahead.h"

namespace talve {

// Files handed over and not yet committed, at most. Enough that a slow file
// (a big one, or one whose searcher the system put aside) does not leave the
// other searchers without work while it is the next to commit.
inline constexpr std::size_t kMaxFilesInFlight = 1024;
// Bytes of hits that the files in flight hold, at most, besides the batch
// each searcher is filling: a searcher whose hits would go beyond waits
// until its file is the next to commit, and then hands them over as they
// are committed.
inline constexpr std::size_t kMaxBytesInFlight = 16u << 20;

struct SearcherSetup {
  const SearchRequest* request = nullptr;
  const StopFlag* stop = nullptr;  // the user's
  RegexBinding* regex = nullptr;
  std::size_t blockBytes = kDefaultScanBlockBytes;
  std::size_t bytesInFlight = kMaxBytesInFlight;
  std::function<void(const std::string&)> beforeOpen;  // see FileSearcher
  // The walk's folder listings, which searchers make ahead of it before
  // they take a file; none when null.
  ListingAhead* listings = nullptr;
  // Files in flight, at most kMaxFilesInFlight: each holds its folder's
  // descriptor until it is committed.
  std::size_t filesInFlight = kMaxFilesInFlight;
};

class SearcherPool : public FileStage {
 public:
  // Starts `threads` searchers. `stop` is the user's stop flag, which the
  // commit stage is told of within a few milliseconds while it waits.
  SearcherPool(int threads, const SearcherSetup& setup, CommitStage& commit, const StopFlag& stop);
  // Ends the searches still running, drops their files and joins the threads.
  ~SearcherPool() override;
  SearcherPool(const SearcherPool&) = delete;
  SearcherPool& operator=(const SearcherPool&) = delete;

  // False when not even one searcher thread could be started.
  bool Started() const { return !threads_.empty(); }

  // Hands `file` over; commits what has finished meanwhile, and waits while
  // the setup's filesInFlight are in flight.
  void Submit(FileToSearch file) override;
  void Finish() override;

 private:
  struct HitBatch;
  struct FileJob;
  class Receiver;

  // Walk's thread: commits the finished files at the head, and the hits the
  // head has handed over; waits for the head while more than `inFlight`
  // files are in flight.
  void Commit(std::size_t inFlight);
  void BeginHead(FileJob& head);
  void CommitBatches(FileJob& head);
  void PopHead();
  void WaitForHead(const FileJob& head);
  void FollowCommit();
  void DropLocked(FileJob& job);

  // Searchers' side.
  void SearcherMain(RegexRecord* regexRecord);
  FileJob* TakeJob();
  FileJob* TryClaim();
  bool HasWork() const;
  bool ListingWork() const;
  void WakeForListing();
  void WakeSearcherFor(std::uint64_t queued);
  void Publish(FileJob& job, std::unique_ptr<HitBatch>& batch);
  void Finished(FileJob& job, std::unique_ptr<HitBatch>& batch, const FileSearchEnd& end);
  void TellCommitter();
  void HandOverLocked(FileJob& job, std::unique_ptr<HitBatch>& batch);
  void ReleasedLocked(bool wake);
  std::unique_ptr<HitBatch> SpareBatchLocked();
  void RecycleLocked(std::unique_ptr<HitBatch> batch);
  bool IsHead(const FileJob& job) const;

  const SearcherSetup setup_;
  CommitStage& commit_;
  const StopFlag& stop_;
  const std::size_t headHeldBytes_;    // the next file to commit may hold
  const std::size_t othersHeldBytes_;  // the files after it may hold together
  const std::size_t filesInFlight_;

  // The files not yet taken by a searcher, in walk order: the walk's thread
  // adds at the tail, searchers claim at the head. Never more than
  // kMaxFilesInFlight, so a slot is not written again before it was claimed.
  std::array<std::atomic<FileJob*>, kMaxFilesInFlight> toStart_{};
  std::atomic<std::uint64_t> toStartHead_{0};
  std::atomic<std::uint64_t> toStartTail_{0};
  std::atomic<int> threadCount_{0};  // searchers started
  std::atomic<int> sleepers_{0};     // searchers asleep for want of a file
  std::atomic<int> spinning_{0};     // searchers awake and looking for one (never long)
  std::atomic<int> woken_{0};        // woken and not yet awake; a guess: too low only wakes more
  std::atomic<std::uint32_t> wakeups_{0};  // what sleeping searchers wait on
  std::atomic<bool> committerWaiting_{false};
  std::atomic<bool> closing_{false};  // the searchers end once no file is left
  std::atomic<std::uint64_t> headSequence_{0};

  std::mutex mutex_;                   // the hits handed over and the spare batches
  std::condition_variable committed_;  // to a searcher waiting until its hits are taken
  std::condition_variable searched_;   // to the walk's thread waiting for the head
  std::vector<std::unique_ptr<HitBatch>> spare_;
  std::size_t heldBytes_ = 0;   // in the batches handed over and not yet committed
  bool budgetFull_ = false;     // searchers wait until half of it is free again
  std::atomic<int> paused_{0};  // searchers waiting until their hits are taken

  // The walk's thread only.
  std::deque<std::unique_ptr<FileJob>> inFlight_;  // in walk order
  std::uint64_t nextSequence_ = 0;
  bool ended_ = false;     // nothing more is committed: every later file is dropped
  bool stopSent_ = false;  // a stop ends every search still running
  // A regular expression's match record per searcher, each used by its thread
  // alone; they outlive the threads.
  std::vector<std::unique_ptr<RegexRecord>> regexRecords_;
  std::vector<std::thread> threads_;
};

}  // namespace talve
