#include "searcher_pool.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <system_error>

#include "hit_lines.h"

namespace talve {
namespace {

// A searcher hands its hits over in batches of about this size, or block by
// block while its file is the next to commit.
constexpr std::size_t kBatchBytes = 16 * 1024;
// What the next file to commit may hold while the walk's thread commits its
// hits, at most, and its share of the budget; the others share the rest.
constexpr std::size_t kHeadHeldBytes = 1u << 20;
constexpr std::size_t kHeadShare = 4;
// The part of what the head may hold that wakes the walk's thread.
constexpr std::size_t kWakeShare = 4;
// Emptied batches kept for reuse (about 30 KB each), at most.
constexpr std::size_t kMaxSpareBatches = 64;
constexpr std::size_t kBatchHitsReserved = 128;
// Files queued per searcher awake, at most, before another is woken.
constexpr int kQueuedPerSearcher = 4;
// How soon the walk's thread sees a stop while it waits for a file.
constexpr auto kStopPoll = std::chrono::milliseconds(5);

// Idle searchers sleep in the kernel at once: the library's atomic wait
// spins on sched_yield first, which takes the cores other programs (and the
// walk's thread) want.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps while `word` holds `seen`.
void SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr,
          nullptr, 0);
}

// Counts a wake-up in `word` and wakes `sleepers` of those sleeping on it;
// returns how many woke.
int WakeUp(std::atomic<std::uint32_t>& word, int sleepers) {
  word.fetch_add(1);
  long woke = syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE,
                      sleepers, nullptr, nullptr, 0);
  return woke > 0 ? static_cast<int>(woke) : 0;
}

}  // namespace

// Hits of one file, their pieces (or, where the sink takes lines, their
// results lines, made here on the searcher's thread) packed into one buffer:
// handing hits over costs no allocation once the batches have grown, and no
// lock per hit.
struct SearcherPool::HitBatch {
  struct Stored {
    Hit hit;
    std::uint32_t pieceStart;  // in bytes
    std::uint32_t pieceLength;
    std::uint64_t block;
  };

  HitBatch() {
    bytes.reserve(kBatchBytes + kPieceCapacity);
    hits.reserve(kBatchHitsReserved);
  }
  // What the batch holds in memory, its unused room included.
  std::size_t Size() const { return bytes.capacity() + hits.capacity() * sizeof(Stored); }
  bool Empty() const { return hits.empty(); }
  void Clear() {
    bytes.clear();
    hits.clear();
  }
  // Keeps the hit's line as `lines` makes it, or its piece without one.
  void Add(const FoundHit& found, HitLineMaker* lines) {
    const std::size_t start = bytes.size();
    Hit hit = found.hit;
    if (lines) {
      lines->Append(bytes, found, hit);
    } else {
      bytes.append(found.piece);
    }
    hasLines = lines != nullptr;
    hits.push_back({hit, static_cast<std::uint32_t>(start),
                    static_cast<std::uint32_t>(bytes.size() - start), found.block});
  }
  FoundHit At(std::size_t i) const {
    const Stored& stored = hits[i];
    FoundHit found{stored.hit, {}, {}, stored.block};
    std::string_view kept = std::string_view(bytes).substr(stored.pieceStart, stored.pieceLength);
    (hasLines ? found.line : found.piece) = kept;
    return found;
  }

  std::string bytes;
  std::vector<Stored> hits;
  bool hasLines = false;
};

struct SearcherPool::FileJob {
  FileJob(FileToSearch file, std::uint64_t sequence) : file(std::move(file)), sequence(sequence) {}

  const FileToSearch file;
  const std::uint64_t sequence;       // its place in walk order
  StopFlag stop{0};                   // polled by its searcher before every block
  std::atomic<bool> dropped{false};   // its hits are not wanted (set under the mutex)
  std::atomic<bool> hasReady{false};  // `ready` holds batches
  // Set by its searcher as the last thing it does with the job; what it
  // wrote before is the walk's thread's from then on.
  std::atomic<bool> done{false};
  // Under the pool's mutex until done:
  std::vector<std::unique_ptr<HitBatch>> ready;  // handed over, not yet committed
  std::size_t readyBytes = 0;
  bool waiting = false;  // its searcher waits until its hits are taken
  FileSearchEnd end;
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
  explicit Receiver(SearcherPool& pool) : pool_(pool), batch_(std::make_unique<HitBatch>()) {
    if (pool.commit_.TakesLines()) lines_.emplace(*pool.setup_.request);
  }

  void Start(FileJob& job) {
    job_ = &job;
    hasRecord_ = false;
    if (lines_) lines_->StartFile(job.file);
  }
  std::unique_ptr<HitBatch>& Batch() { return batch_; }

  bool OnFoundHit(const FoundHit& hit, const FindRecord& record) override {
    if (job_->dropped.load(std::memory_order_relaxed)) return false;
    if (!hasRecord_) {
      job_->record = record;
      hasRecord_ = true;
    }
    batch_->Add(hit, lines_ ? &*lines_ : nullptr);
    if (batch_->bytes.size() >= kBatchBytes) pool_.Publish(*job_, batch_);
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
  std::optional<HitLineMaker> lines_;  // where the sink takes lines
  FileJob* job_ = nullptr;
  bool hasRecord_ = false;
};

SearcherPool::SearcherPool(int threads, const SearcherSetup& setup, CommitStage& commit,
                           const StopFlag& stop)
    : setup_(setup),
      commit_(commit),
      stop_(stop),
      headHeldBytes_(std::min(kHeadHeldBytes, setup.bytesInFlight / kHeadShare)),
      othersHeldBytes_(setup.bytesInFlight - headHeldBytes_),
      filesInFlight_(std::clamp<std::size_t>(setup.filesInFlight, 1, kMaxFilesInFlight)) {
  if (setup_.listings) setup_.listings->SetWake([this] { WakeForListing(); });
  for (int i = 0; i < threads; ++i) {
    RegexRecord* record = nullptr;
    if (setup.request->options.regex != 0) {
      // The library keeps all matching state in its record: one per thread.
      std::unique_ptr<RegexRecord> own = setup.regex->NewRecord();
      if (!own) break;  // the threads started so far do the work
      own->WatchStopFlag(setup.stop);
      record = own.get();
      regexRecords_.push_back(std::move(own));
    }
    try {
      threads_.emplace_back([this, record] { SearcherMain(record); });
      threadCount_.fetch_add(1);
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work
    }
  }
}

SearcherPool::~SearcherPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& job : inFlight_) DropLocked(*job);
    closing_.store(true);
  }
  WakeUp(wakeups_, INT_MAX);
  for (std::thread& thread : threads_) thread.join();
}

void SearcherPool::Submit(FileToSearch file) {
  auto job = std::make_unique<FileJob>(std::move(file), nextSequence_++);
  if (ended_ || threads_.empty()) {
    job->dropped.store(true);
    job->done.store(true);
  } else {
    std::uint64_t tail = toStartTail_.load(std::memory_order_relaxed);
    toStart_[tail % kMaxFilesInFlight].store(job.get(), std::memory_order_relaxed);
    toStartTail_.store(tail + 1);
    // Searchers looking for work take it; one asleep is woken only for more
    // files than they can take at once.
    WakeSearcherFor(tail + 1 - toStartHead_.load());
  }
  inFlight_.push_back(std::move(job));
  Commit(filesInFlight_ - 1);
}

void SearcherPool::Finish() { Commit(0); }

void SearcherPool::Commit(std::size_t inFlight) {
  while (!inFlight_.empty()) {
    FileJob& head = *inFlight_.front();
    if (!head.begun) {
      BeginHead(head);
      continue;
    }
    // Read first: once done, every batch handed over is in `ready`.
    const bool done = head.done.load(std::memory_order_acquire);
    if (head.hasReady.load(std::memory_order_acquire)) {
      CommitBatches(head);
    } else if (done) {
      PopHead();
    } else if (inFlight_.size() <= inFlight) {
      return;
    } else {
      WaitForHead(head);
    }
  }
}

void SearcherPool::BeginHead(FileJob& head) {
  head.begun = true;
  head.accepted = commit_.BeginFile(head.file);
  if (!head.accepted) {
    std::lock_guard<std::mutex> lock(mutex_);
    DropLocked(head);
  }
  FollowCommit();
}

void SearcherPool::CommitBatches(FileJob& head) {
  std::vector<std::unique_ptr<HitBatch>> batches;
  std::size_t bytes = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batches.swap(head.ready);
    bytes = head.readyBytes;
    head.hasReady.store(false);
  }
  bool taken = true;
  for (const auto& batch : batches) {
    for (std::size_t i = 0; taken && i < batch->hits.size(); ++i) {
      taken = commit_.CommitHit(batch->At(i), head.record);
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    head.readyBytes -= bytes;
    heldBytes_ -= bytes;
    for (auto& batch : batches) RecycleLocked(std::move(batch));
    // Hits are in file order: once one is not taken, none after it is.
    if (!taken) DropLocked(head);
    ReleasedLocked(head.waiting);
  }
  FollowCommit();
}

void SearcherPool::PopHead() {
  FileJob& head = *inFlight_.front();
  if (head.accepted) commit_.EndFile(head.end);
  inFlight_.pop_front();
  headSequence_.store(inFlight_.empty() ? nextSequence_ : inFlight_.front()->sequence);
  // The new head may be waiting to hand its hits over. Either it sees the
  // new head, or this sees that it waits.
  if (paused_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!inFlight_.empty() && inFlight_.front()->waiting) committed_.notify_all();
  }
  FollowCommit();
}

void SearcherPool::WaitForHead(const FileJob& head) {
  // Files waiting while every searcher sleeps would wait for good: should
  // the guesses of the wake-ups ever fall short, this wakes them.
  if ((HasWork() || ListingWork()) && spinning_.load() == 0 && sleepers_.load() > 0) {
    WakeUp(wakeups_, INT_MAX);
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    committerWaiting_.store(true);
    if (!head.done.load() && !head.hasReady.load()) searched_.wait_for(lock, kStopPoll);
    committerWaiting_.store(false);
  }
  if (stop_.load() != 0) commit_.NoteStop();
  FollowCommit();
}

// Once nothing more is committed only the file being committed keeps its
// hits: whole when it filled the found-file table, those of its last block
// after a stop, when its search ends at its next block.
void SearcherPool::FollowCommit() {
  if (!commit_.Ended() || (ended_ && (stopSent_ || !commit_.StopSeen()))) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ended_) {
    ended_ = true;
    for (auto& job : inFlight_) {
      if (!job->accepted) DropLocked(*job);
    }
  }
  if (commit_.StopSeen() && !stopSent_) {
    stopSent_ = true;
    for (auto& job : inFlight_) job->stop.store(1);
  }
}

void SearcherPool::DropLocked(FileJob& job) {
  job.dropped.store(true);
  job.stop.store(1);
  for (auto& batch : job.ready) RecycleLocked(std::move(batch));
  job.ready.clear();
  heldBytes_ -= job.readyBytes;
  job.readyBytes = 0;
  job.hasReady.store(false);
  ReleasedLocked(job.waiting);
}

// After hits were taken or dropped: wakes the searchers waiting for them
// when `wake` (one of them waits for its own file's hits) or once the
// budget has room again for half of it, so that they do not wake for every
// batch.
void SearcherPool::ReleasedLocked(bool wake) {
  if (budgetFull_ && heldBytes_ <= othersHeldBytes_ / 2) {
    budgetFull_ = false;
    wake = true;
  }
  if (wake) committed_.notify_all();
}

void SearcherPool::SearcherMain(RegexRecord* regexRecord) {
  pthread_setname_np(pthread_self(), "talve-searcher");
  FileSearcher searcher(*setup_.request, *setup_.stop, *setup_.regex, setup_.blockBytes,
                        setup_.beforeOpen, regexRecord);
  Receiver receiver(*this);
  while (FileJob* job = TakeJob()) {
    FileSearchEnd end;
    if (!job->dropped.load()) {
      receiver.Start(*job);
      searcher.Search(job->file, receiver, job->stop, end);
    }
    Finished(*job, receiver.Batch(), end);
  }
}

SearcherPool::FileJob* SearcherPool::TryClaim() {
  std::uint64_t head = toStartHead_.load();
  while (head < toStartTail_.load()) {
    FileJob* job = toStart_[head % kMaxFilesInFlight].load(std::memory_order_relaxed);
    if (toStartHead_.compare_exchange_weak(head, head + 1)) return job;
  }
  return nullptr;
}

// A searcher awake takes the files queued before it sleeps, and wakes
// another when it finds more than its share: one asleep is woken here only
// when too few are awake for the files queued, or none is. So the walk's
// thread, which calls this, seldom pays for a wake-up.
void SearcherPool::WakeSearcherFor(std::uint64_t queued) {
  int asleep = sleepers_.load();
  int woken = woken_.load();
  if (asleep <= woken) return;
  int awake = threadCount_ - asleep - paused_.load() + woken;
  // As many as the files queued want, in one call.
  std::uint64_t wanted = (queued + kQueuedPerSearcher - 1) / kQueuedPerSearcher;
  if (awake > 0 && wanted <= static_cast<std::uint64_t>(awake)) return;
  int wake = static_cast<int>(std::min<std::uint64_t>(wanted - std::max(awake, 0),
                                                      static_cast<std::uint64_t>(asleep - woken)));
  wake = std::max(wake, 1);
  // Counted before they wake, so that they find themselves counted; those
  // that did not wake are taken off again.
  woken_.fetch_add(wake);
  woken_.fetch_sub(wake - WakeUp(wakeups_, wake));
}

bool SearcherPool::HasWork() const { return toStartHead_.load() < toStartTail_.load(); }

bool SearcherPool::ListingWork() const { return setup_.listings && setup_.listings->HasWork(); }

// A listing may be made: one searcher asleep wakes for it. Either it sees
// the listing's flag, set before this, or this sees that it sleeps.
void SearcherPool::WakeForListing() {
  if (sleepers_.load() <= woken_.load()) return;
  woken_.fetch_add(1);
  woken_.fetch_sub(1 - WakeUp(wakeups_, 1));
}

SearcherPool::FileJob* SearcherPool::TakeJob() {
  spinning_.fetch_add(1);
  while (true) {
    if (setup_.listings && setup_.listings->HasRetired()) setup_.listings->CloseRetired();
    // Listings first: the walk's thread is waiting for them, or soon will.
    if (ListingWork() && setup_.listings->MakeOne()) continue;
    if (FileJob* job = TryClaim()) {
      spinning_.fetch_sub(1);
      WakeSearcherFor(toStartTail_.load() - toStartHead_.load());
      return job;
    }
    if (closing_.load()) {
      spinning_.fetch_sub(1);
      return nullptr;
    }
    // Asleep until a wake-up is counted: one counted after `seen` was read
    // ends the wait at once, so none is lost.
    std::uint32_t seen = wakeups_.load();
    sleepers_.fetch_add(1);
    spinning_.fetch_sub(1);
    if (!HasWork() && !ListingWork() && !closing_.load()) SleepWhile(wakeups_, seen);
    spinning_.fetch_add(1);
    sleepers_.fetch_sub(1);
    if (woken_.load() > 0) woken_.fetch_sub(1);
  }
}

bool SearcherPool::IsHead(const FileJob& job) const { return headSequence_.load() == job.sequence; }

void SearcherPool::Publish(FileJob& job, std::unique_ptr<HitBatch>& batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (job.dropped.load()) {
    batch->Clear();
    return;
  }
  HandOverLocked(job, batch);
  // The walk's thread, waiting for the head, is woken once a share of what
  // the head may hold is ready (it looks on its own every kStopPoll anyway):
  // a wake-up per batch would cost the searcher more than the batch.
  if (IsHead(job) && committerWaiting_.load() && job.readyBytes >= headHeldBytes_ / kWakeShare) {
    searched_.notify_one();
  }
  // Hits beyond the budget wait until the walk's thread takes them, which it
  // does once their file is the next to commit.
  if (!IsHead(job) && heldBytes_ > othersHeldBytes_) budgetFull_ = true;
  auto mayGoOn = [this, &job] {
    if (job.dropped.load()) return true;
    return IsHead(job) ? job.readyBytes <= headHeldBytes_ : !budgetFull_;
  };
  if (mayGoOn()) return;
  job.waiting = true;
  paused_.fetch_add(1);
  committed_.wait(lock, mayGoOn);
  paused_.fetch_sub(1);
  job.waiting = false;
}

void SearcherPool::Finished(FileJob& job, std::unique_ptr<HitBatch>& batch,
                            const FileSearchEnd& end) {
  if (!batch->Empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!job.dropped.load()) {
      HandOverLocked(job, batch);
    } else {
      batch->Clear();
    }
  }
  job.end = end;
  const std::uint64_t sequence = job.sequence;
  job.done.store(true);  // the job may be gone from here on
  if (headSequence_.load() == sequence) TellCommitter();
}

// Wakes the walk's thread if it waits for the head (only the head's
// searcher calls this). Either it sees what was stored before this, or this
// sees that it waits.
void SearcherPool::TellCommitter() {
  if (!committerWaiting_.load()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  searched_.notify_one();
}

void SearcherPool::HandOverLocked(FileJob& job, std::unique_ptr<HitBatch>& batch) {
  job.readyBytes += batch->Size();
  heldBytes_ += batch->Size();
  job.ready.push_back(std::move(batch));
  job.hasReady.store(true);
  batch = SpareBatchLocked();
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
