// Searching files on several threads while the walk goes on: the walk hands
// each file over as soon as it is known, a pool of searcher threads reads
// them, and the walk's thread commits the finished files strictly in walk
// order through the commit stage.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/commit_stage.h"
#include "core/file_search.h"

namespace talve {

// Files handed over and not yet committed, at most.
inline constexpr std::size_t kMaxFilesInFlight = 64;
// Bytes of kept hits all of them hold, at most: a file whose hits outgrow
// its share waits until it is the next to commit and then hands them over
// as they are committed.
inline constexpr std::size_t kMaxBytesInFlight = 64u << 20;

struct SearcherSetup {
  const SearchState* state = nullptr;
  RegexBinding* regex = nullptr;
  std::size_t blockBytes = kDefaultScanBlockBytes;
  std::function<void(const std::string&)> beforeOpen;  // see FileSearcher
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
  // kMaxFilesInFlight files are in flight.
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
  void BeginHead(FileJob& head, std::unique_lock<std::mutex>& lock);
  void CommitBatches(FileJob& head, std::unique_lock<std::mutex>& lock);
  void PopHead(std::unique_lock<std::mutex>& lock);
  void FollowCommitLocked();
  void Drop(FileJob& job);

  // Searchers' side.
  void SearcherMain();
  FileJob* TakeJob();
  void Publish(FileJob& job, std::unique_ptr<HitBatch>& batch);
  void Finished(FileJob& job, std::unique_ptr<HitBatch>& batch, std::uint64_t undecided);
  std::unique_ptr<HitBatch> SpareBatchLocked();
  void RecycleLocked(std::unique_ptr<HitBatch> batch);
  bool IsHead(const FileJob& job) const;

  const SearcherSetup setup_;
  CommitStage& commit_;
  const StopFlag& stop_;

  std::mutex mutex_;
  std::condition_variable workAvailable_;          // to the searchers waiting for a file
  std::condition_variable committed_;              // to a searcher waiting until its hits are taken
  std::condition_variable searched_;               // to the walk's thread waiting for the head
  std::deque<std::unique_ptr<FileJob>> inFlight_;  // in walk order
  std::deque<FileJob*> toStart_;                   // not yet taken by a searcher
  std::vector<std::unique_ptr<HitBatch>> spare_;
  std::uint64_t nextSequence_ = 0;
  std::atomic<std::uint64_t> headSequence_{0};
  bool ended_ = false;     // nothing more is committed: every later file is dropped
  bool stopSent_ = false;  // a stop ends every search still running
  bool closing_ = false;   // the searchers end once the files to start are gone
  std::vector<std::thread> threads_;
};

}  // namespace talve
