#include "core/searcher_pool.h"

#include <chrono>
#include <string>
#include <system_error>

namespace talve {
namespace {

// A searcher hands its hits over in batches of about this size, or block by
// block while its file is the next to commit.
constexpr std::size_t kBatchBytes = 16 * 1024;
// What one file may hold, its batch being filled included.
constexpr std::size_t kFileHeldBytes = kMaxBytesInFlight / kMaxFilesInFlight - kBatchBytes;
constexpr std::size_t kMaxSpareBatches = kMaxFilesInFlight;
constexpr std::size_t kBatchHitsReserved = 256;
// How soon the walk's thread sees a stop while it waits for a file.
constexpr auto kStopPoll = std::chrono::milliseconds(5);

}  // namespace

// Hits of one file, their pieces packed into one buffer: handing hits over
// costs no allocation once the batches have grown, and no lock per hit.
struct SearcherPool::HitBatch {
  struct Hit {
    HitKind kind;
    std::uint32_t lineNumber;
    std::uint32_t pieceStart;  // in bytes
    std::uint32_t pieceLength;
    TextMatch match;
    std::uint64_t byteOffset;
    std::uint64_t block;
  };

  HitBatch() {
    bytes.reserve(kBatchBytes + kPieceCapacity);
    hits.reserve(kBatchHitsReserved);
  }
  std::size_t Size() const { return bytes.size() + hits.size() * sizeof(Hit); }
  bool Empty() const { return hits.empty(); }
  void Clear() {
    bytes.clear();
    hits.clear();
  }
  void Add(const FoundHit& hit) {
    hits.push_back({hit.kind, hit.lineNumber, static_cast<std::uint32_t>(bytes.size()),
                    static_cast<std::uint32_t>(hit.piece.size()), hit.match, hit.byteOffset,
                    hit.block});
    bytes.append(hit.piece);
  }
  FoundHit At(std::size_t i) const {
    const Hit& stored = hits[i];
    FoundHit hit;
    hit.kind = stored.kind;
    hit.lineNumber = stored.lineNumber;
    hit.piece = std::string_view(bytes).substr(stored.pieceStart, stored.pieceLength);
    hit.match = stored.match;
    hit.byteOffset = stored.byteOffset;
    hit.block = stored.block;
    return hit;
  }

  std::string bytes;
  std::vector<Hit> hits;
};

struct SearcherPool::FileJob {
  FileJob(FileToSearch file, std::uint64_t sequence) : file(std::move(file)), sequence(sequence) {}

  const FileToSearch file;
  const std::uint64_t sequence;      // its place in walk order
  StopFlag stop{0};                  // polled by its searcher before every block
  std::atomic<bool> dropped{false};  // its hits are not wanted (set under the mutex)
  // Under the pool's mutex:
  bool done = false;
  std::deque<std::unique_ptr<HitBatch>> ready;  // handed over, not yet committed
  std::size_t readyBytes = 0;
  std::uint64_t undecided = 0;
  // Written by its searcher before its first batch is handed over, read by
  // the walk's thread after it took that batch.
  FindRecord record;
  // The walk's thread only:
  bool begun = false;
  bool accepted = false;
};

// One searcher's side of a file: collects hits and hands them over.
class SearcherPool::Receiver : public FileHitReceiver {
 public:
  explicit Receiver(SearcherPool& pool) : pool_(pool), batch_(std::make_unique<HitBatch>()) {}

  void Start(FileJob& job) {
    job_ = &job;
    hasRecord_ = false;
  }
  std::unique_ptr<HitBatch>& Batch() { return batch_; }

  bool OnFoundHit(const FoundHit& hit, const FindRecord& record) override {
    if (job_->dropped.load(std::memory_order_relaxed)) return false;
    if (!hasRecord_) {
      job_->record = record;
      hasRecord_ = true;
    }
    batch_->Add(hit);
    if (batch_->Size() >= kBatchBytes) pool_.Publish(*job_, batch_);
    return !job_->dropped.load(std::memory_order_relaxed);
  }

  // The next file to commit hands its hits over block by block, so that
  // they are seen while a big file is still being read.
  void OnBlockRead() override {
    if (!batch_->Empty() && pool_.IsHead(*job_)) pool_.Publish(*job_, batch_);
  }

 private:
  SearcherPool& pool_;
  std::unique_ptr<HitBatch> batch_;
  FileJob* job_ = nullptr;
  bool hasRecord_ = false;
};

SearcherPool::SearcherPool(int threads, const SearcherSetup& setup, CommitStage& commit,
                           const StopFlag& stop)
    : setup_(setup), commit_(commit), stop_(stop) {
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { SearcherMain(); });
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work
    }
  }
}

SearcherPool::~SearcherPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    for (auto& job : inFlight_) Drop(*job);
    closing_ = true;
  }
  workAvailable_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void SearcherPool::Submit(FileToSearch file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto job = std::make_unique<FileJob>(std::move(file), nextSequence_++);
    if (ended_ || threads_.empty()) {
      job->dropped = true;
      job->done = true;
    } else {
      toStart_.push_back(job.get());
    }
    inFlight_.push_back(std::move(job));
  }
  workAvailable_.notify_one();
  Commit(kMaxFilesInFlight - 1);
}

void SearcherPool::Finish() { Commit(0); }

void SearcherPool::Commit(std::size_t inFlight) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!inFlight_.empty()) {
    FileJob& head = *inFlight_.front();
    if (!head.begun) {
      BeginHead(head, lock);
    } else if (!head.ready.empty()) {
      CommitBatches(head, lock);
    } else if (head.done) {
      PopHead(lock);
    } else if (inFlight_.size() <= inFlight) {
      return;
    } else {
      searched_.wait_for(lock, kStopPoll);
      if (stop_.load() != 0) commit_.NoteStop();
      FollowCommitLocked();
    }
  }
}

void SearcherPool::BeginHead(FileJob& head, std::unique_lock<std::mutex>& lock) {
  head.begun = true;
  lock.unlock();
  bool accepted = commit_.BeginFile(head.file);
  lock.lock();
  head.accepted = accepted;
  if (!accepted) Drop(head);
  FollowCommitLocked();
}

void SearcherPool::CommitBatches(FileJob& head, std::unique_lock<std::mutex>& lock) {
  std::deque<std::unique_ptr<HitBatch>> batches;
  batches.swap(head.ready);
  const std::size_t bytes = head.readyBytes;
  lock.unlock();
  bool taken = true;
  for (const auto& batch : batches) {
    for (std::size_t i = 0; taken && i < batch->hits.size(); ++i) {
      taken = commit_.CommitHit(batch->At(i), head.record);
    }
  }
  lock.lock();
  head.readyBytes -= bytes;
  for (auto& batch : batches) RecycleLocked(std::move(batch));
  committed_.notify_all();
  // Hits are in file order: once one is not taken, none after it is.
  if (!taken) Drop(head);
  FollowCommitLocked();
}

void SearcherPool::PopHead(std::unique_lock<std::mutex>& lock) {
  FileJob& head = *inFlight_.front();
  if (head.accepted) {
    const std::uint64_t undecided = head.undecided;
    lock.unlock();
    commit_.EndFile(undecided);
    lock.lock();
  }
  inFlight_.pop_front();
  headSequence_.store(inFlight_.empty() ? nextSequence_ : inFlight_.front()->sequence,
                      std::memory_order_release);
  // The new head may be waiting until its hits are taken.
  committed_.notify_all();
  FollowCommitLocked();
}

// Once nothing more is committed only the file being committed keeps its
// hits: whole when it filled the found-file table, those of its last block
// after a stop, when its search ends at its next block.
void SearcherPool::FollowCommitLocked() {
  if (!commit_.Ended()) return;
  if (!ended_) {
    ended_ = true;
    for (auto& job : inFlight_) {
      if (!job->accepted) Drop(*job);
    }
  }
  if (commit_.StopSeen() && !stopSent_) {
    stopSent_ = true;
    for (auto& job : inFlight_) job->stop.store(1);
  }
}

void SearcherPool::Drop(FileJob& job) {
  job.dropped.store(true);
  job.stop.store(1);
  for (auto& batch : job.ready) RecycleLocked(std::move(batch));
  job.ready.clear();
  job.readyBytes = 0;
  committed_.notify_all();
}

void SearcherPool::SearcherMain() {
  FileSearcher searcher(*setup_.state, *setup_.regex, setup_.blockBytes, setup_.beforeOpen);
  Receiver receiver(*this);
  while (FileJob* job = TakeJob()) {
    std::uint64_t undecided = 0;
    if (!job->dropped.load()) {
      receiver.Start(*job);
      searcher.Search(job->file, receiver, job->stop, undecided);
    }
    Finished(*job, receiver.Batch(), undecided);
  }
}

SearcherPool::FileJob* SearcherPool::TakeJob() {
  std::unique_lock<std::mutex> lock(mutex_);
  workAvailable_.wait(lock, [this] { return !toStart_.empty() || closing_; });
  if (toStart_.empty()) return nullptr;
  FileJob* job = toStart_.front();
  toStart_.pop_front();
  return job;
}

bool SearcherPool::IsHead(const FileJob& job) const {
  return headSequence_.load(std::memory_order_acquire) == job.sequence;
}

void SearcherPool::Publish(FileJob& job, std::unique_ptr<HitBatch>& batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (job.dropped.load()) {
    batch->Clear();
    return;
  }
  job.readyBytes += batch->Size();
  job.ready.push_back(std::move(batch));
  batch = SpareBatchLocked();
  searched_.notify_one();
  // A file whose hits outgrow its share waits until the walk's thread takes
  // them, which it does once the file is the next to commit.
  committed_.wait(lock, [&job] { return job.readyBytes <= kFileHeldBytes || job.dropped.load(); });
}

void SearcherPool::Finished(FileJob& job, std::unique_ptr<HitBatch>& batch,
                            std::uint64_t undecided) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!job.dropped.load() && !batch->Empty()) {
    job.readyBytes += batch->Size();
    job.ready.push_back(std::move(batch));
    batch = SpareBatchLocked();
  } else {
    batch->Clear();
  }
  job.undecided = undecided;
  job.done = true;
  // The job may be gone as soon as the lock is released.
  searched_.notify_one();
}

std::unique_ptr<SearcherPool::HitBatch> SearcherPool::SpareBatchLocked() {
  if (spare_.empty()) return std::make_unique<HitBatch>();
  std::unique_ptr<HitBatch> batch = std::move(spare_.back());
  spare_.pop_back();
  return batch;
}

void SearcherPool::RecycleLocked(std::unique_ptr<HitBatch> batch) {
  if (!batch) return;
  batch->Clear();
  if (spare_.size() < kMaxSpareBatches) spare_.push_back(std::move(batch));
}

}  // namespace talve
