#include "listing_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "archive_search.h"

namespace talve {

class ListingAhead::Node {
 public:
  // Its subfolder indices from the start folder: their order is the walk's.
  std::vector<std::uint32_t> key;
  std::shared_ptr<const ListedFolder> parent;  // open while the folder is opened through it
  std::string name;
  std::string path;
  bool onPseudo = false;          // a start folder on a pseudo file system
  bool parentOnPseudo = false;    // then every folder below it is checked
  std::atomic<bool> done{false};  // its listing is made (then only read)
  // Made ahead, but the process was out of descriptors or memory then: the
  // walk makes it again rather than pass the folder over.
  bool again = false;
  bool abandoned = false;  // the walk made it itself: its maker drops it
  FolderListing listing;
  std::uint32_t nextChild = 0;  // the subfolders before it are begun
  bool pending = false;         // in pending_
  std::deque<Node*> begun;      // subfolders begun ahead and not yet entered, in order
  std::list<Node>::iterator self;
};

struct ListingAhead::RetiringFolder : ListedFolder {
  using ListedFolder::ListedFolder;
  RetiringFolder* next = nullptr;
};

namespace {

// Depth-first order of two folders named by keys, each with one more index
// when `aLast` or `bLast` is given: a folder comes before its subfolders,
// and those before its next sibling.
bool KeyBefore(const std::vector<std::uint32_t>& a, const std::uint32_t* aLast,
               const std::vector<std::uint32_t>& b, const std::uint32_t* bLast) {
  const std::size_t aSize = a.size() + (aLast ? 1 : 0);
  const std::size_t bSize = b.size() + (bLast ? 1 : 0);
  for (std::size_t i = 0; i < std::min(aSize, bSize); ++i) {
    std::uint32_t x = i < a.size() ? a[i] : *aLast;
    std::uint32_t y = i < b.size() ? b[i] : *bLast;
    if (x != y) return x < y;
  }
  return aSize < bSize;
}

// Failures that say nothing of the folder: it is tried again.
// How long the walk's thread waits for a listing being made before it
// makes the listing itself: far longer than most take, far shorter than the
// time slice a searcher put aside waits for its core.
constexpr auto kPatience = std::chrono::microseconds(200);

// Folders left and not yet closed, at most, before the walk's thread
// closes them itself (the searchers do while they have time).
constexpr std::size_t kMostRetired = 16;
// Opens the walk's thread tries for a folder it lists itself, when the
// process is out of descriptors, and how long it waits between them
// (the n-th wait n times this) for other threads to close theirs.
constexpr int kOwnAttempts = 8;
constexpr auto kOwnRetryWait = std::chrono::milliseconds(2);

bool IsPassing(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

std::string WithoutDoubledSlashes(const std::string& path) {
  std::string folded;
  folded.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !folded.empty() && folded.back() == '/') continue;
    folded += c;
  }
  return folded;
}

}  // namespace

bool ListingAhead::PendingOrder::operator()(const Node* a, const Node* b) const {
  return KeyBefore(a->key, &a->nextChild, b->key, &b->nextChild);
}

bool ListingAhead::KeyOrder::operator()(const Node* a, const Node* b) const {
  return KeyBefore(a->key, nullptr, b->key, nullptr);
}

ListingAhead::ListingAhead(const SearchRequest& request,
                           std::function<void(const std::string&)> beforeListing)
    : subfolders_(request.options.subfolders != 0),
      // A link is looked through only where a pattern lists it or it may be
      // opened as an archive: it is never entered, so only a file it leads to
      // can matter.
      wantsLinkKind_([&request](std::string_view name) {
        for (std::int32_t p = 0; p < std::min(request.patternCount, kMaxFilePatterns); ++p) {
          if (WildcardMatch(request.filePatterns[p], name)) return true;
        }
        return OpensAsArchive(request, name);
      }),
      beforeListing_(std::move(beforeListing)) {
  mountPointsKnown_ = ReadMountPoints(mountPoints_);
  std::sort(mountPoints_.begin(), mountPoints_.end());
}

ListingAhead::~ListingAhead() {
  nodes_.clear();
  retiredNodes_.clear();
  CloseRetired();
}

// A folder whose descriptor is closed by CloseRetired once its last user lets go.
std::shared_ptr<const ListedFolder> ListingAhead::NewFolder(int fd, const std::string& path) {
  return std::shared_ptr<const ListedFolder>(
      new RetiringFolder(fd, path), [this](const ListedFolder* folder) {
        Retire(static_cast<RetiringFolder*>(const_cast<ListedFolder*>(folder)));
      });
}

void ListingAhead::Retire(RetiringFolder* folder) {
  retiredCount_.fetch_add(1, std::memory_order_relaxed);
  folder->next = retired_.load(std::memory_order_relaxed);
  while (!retired_.compare_exchange_weak(folder->next, folder, std::memory_order_release,
                                         std::memory_order_relaxed)) {
  }
}

// The memory of a listing goes back on a searcher's thread, where most of it
// came from: freed on the walk's thread it would wait for the other threads'
// allocator locks.
void ListingAhead::RetireLocked(Node& node) {
  retiredNodes_.splice(retiredNodes_.end(), nodes_, node.self);
  nodesRetired_.store(true, std::memory_order_relaxed);
  retiredCount_.fetch_add(1, std::memory_order_relaxed);
}

void ListingAhead::CloseRetired() {
  if (nodesRetired_.load(std::memory_order_relaxed)) {
    std::list<Node> gone;
    {
      std::lock_guard<SpinLock> lock(mutex_);
      gone.swap(retiredNodes_);
      nodesRetired_.store(false, std::memory_order_relaxed);
    }
    retiredCount_.fetch_sub(gone.size(), std::memory_order_relaxed);
    gone.clear();  // their folders join the stack below
  }
  RetiringFolder* folder = retired_.exchange(nullptr, std::memory_order_acquire);
  while (folder) {
    RetiringFolder* next = folder->next;
    retiredCount_.fetch_sub(1, std::memory_order_relaxed);
    delete folder;
    folder = next;
  }
}

void ListingAhead::SetAhead(std::size_t ahead, std::size_t most) {
  aheadLimit_ = std::max<std::size_t>(1, ahead);
  mostAhead_ = std::max(aheadLimit_, most);
}

FolderListing& ListingAhead::Listing(Node* node) { return node->listing; }

// A folder reached without following links lies on its parent's file
// system unless something is mounted on it.
bool ListingAhead::MayBeMountPoint(const std::string& path) const {
  if (!mountPointsKnown_ || path.empty()) return true;
  return std::binary_search(mountPoints_.begin(), mountPoints_.end(), WithoutDoubledSlashes(path));
}

void ListingAhead::ListInto(const std::shared_ptr<const ListedFolder>& folder,
                            FolderListing& listing) const {
  listing.folder = folder;
  ListWholeFolder(folder->fd, listing.entries, wantsLinkKind_);
  if (!subfolders_) return;
  for (std::size_t i = 0; i < listing.entries.Count(); ++i) {
    // Names beginning with "." are never entered, nor links (no loop).
    std::uint32_t attributes = listing.entries.Attributes(i);
    if ((attributes & kAttrFolder) && !(attributes & kAttrLink) &&
        listing.entries.Name(i)[0] != '.') {
      listing.subfolders.Add(listing.entries.NameView(i), attributes);
    }
  }
}

ListingAhead::Node* ListingAhead::Start(const std::shared_ptr<const ListedFolder>& start,
                                        bool onPseudo) {
  std::unique_lock<SpinLock> lock(mutex_);
  Node& node = nodes_.emplace_back();
  node.self = std::prev(nodes_.end());
  node.path = start->path;
  node.onPseudo = onPseudo;
  lock.unlock();
  if (beforeListing_) beforeListing_(node.path);
  // The start folder's descriptor may be O_PATH: it is listed through one
  // of its own.
  int fd =
      start->fd < 0 ? -1 : openat(start->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  node.listing.folder = start;
  if (fd >= 0) {
    ListInto(std::make_shared<const ListedFolder>(fd, start->path), node.listing);
    node.listing.folder = start;
  }
  lock.lock();
  ListedLocked(node);
  bool wake = UpdateLocked();
  lock.unlock();
  Wake(wake);
  return &node;
}

// Opens the folder through its parent and lists it. False when it is to be
// made again.
bool ListingAhead::Make(Node& node) {
  if (beforeListing_) beforeListing_(node.path);
  int fd = openat(node.parent->fd, node.name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return !IsPassing(errno);
  // The mount points of proc, sysfs and the like are not entered.
  if ((node.parentOnPseudo || MayBeMountPoint(node.path)) && IsOnPseudoFileSystem(fd)) {
    close(fd);
    return true;
  }
  ListInto(NewFolder(fd, node.path), node.listing);
  return true;
}

// The walk's own listing of a folder. Out of descriptors, it lets go what it
// can (the files in flight, the folders left) and opens it again, then
// waits a little for other threads to close theirs: a folder is passed
// over only when the process cannot open it at all.
void ListingAhead::MakeOwn(Node& node) {
  for (int attempt = 0; !Make(node); ++attempt) {
    if (attempt == kOwnAttempts) return;
    if (attempt == 0 && shortOfDescriptors_) shortOfDescriptors_();
    if (attempt > 0) std::this_thread::sleep_for(kOwnRetryWait * attempt);
    CloseRetired();
  }
}

ListingAhead::Node* ListingAhead::NewNodeLocked(Node& parent, std::uint32_t index) {
  Node& node = nodes_.emplace_back();
  node.self = std::prev(nodes_.end());
  node.key = parent.key;
  node.key.push_back(index);
  node.parent = parent.listing.folder;
  node.parentOnPseudo = parent.onPseudo;
  node.name = parent.listing.subfolders.NameView(index);
  const std::string& here = parent.listing.folder->path;
  node.path = here.empty() ? std::string() : here + "/" + node.name;
  return &node;
}

// The next subfolder of `parent` has been begun.
void ListingAhead::AdvanceLocked(Node& parent) {
  if (parent.pending) pending_.erase(&parent);
  ++parent.nextChild;
  parent.pending = parent.nextChild < parent.listing.subfolders.Count();
  if (parent.pending) pending_.insert(&parent);
}

// `node` is listed: its subfolders may be begun.
void ListingAhead::ListedLocked(Node& node) {
  node.done.store(true, std::memory_order_release);
  if (!closing_ && node.listing.folder && node.listing.subfolders.Count() > 0) {
    node.pending = true;
    pending_.insert(&node);
  }
}

bool ListingAhead::StartableLocked() const {
  if (closing_ || pending_.empty()) return false;
  if (ahead_.size() < aheadLimit_) return true;
  if (ahead_.size() >= mostAhead_) return false;
  const Node* next = *pending_.begin();
  return KeyBefore(next->key, &next->nextChild, (*ahead_.rbegin())->key, nullptr);
}

// Whether a searcher asleep is to be woken: a listing may be made now, and
// few are left ahead of the walk. Otherwise the searchers awake make them
// between their files, and fewer sleep and wake again.
bool ListingAhead::UpdateLocked() {
  bool startable = StartableLocked();
  startable_.store(startable);
  // Below a quarter of the listings ahead a searcher asleep is woken.
  return startable && ahead_.size() < std::max<std::size_t>(1, aheadLimit_ / 4);
}

void ListingAhead::Wake(bool wanted) const {
  if (wanted && wake_) wake_();
}

bool ListingAhead::MakeOne() {
  // One searcher at a time looks for a listing to make; the others go on
  // with their files rather than queue for the lock.
  if (!startable_.exchange(false)) return false;
  Node* node = nullptr;
  bool more = false;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    if (!StartableLocked()) {
      startable_.store(false);
      return false;
    }
    Node& parent = **pending_.begin();
    node = NewNodeLocked(parent, parent.nextChild);
    parent.begun.push_back(node);
    AdvanceLocked(parent);
    ahead_.insert(node);
    more = UpdateLocked();
  }
  // Another searcher takes the next one meanwhile.
  Wake(more);
  bool made = Make(*node);
  {
    std::lock_guard<SpinLock> lock(mutex_);
    if (node->abandoned) {
      nodes_.erase(node->self);
    } else {
      node->again = !made;
      ListedLocked(*node);
    }
    more = UpdateLocked();
  }
  Wake(more);
  return true;
}

// The walk's thread waits for a listing being made by spinning: a listing
// takes microseconds, and to sleep and be woken would cost both threads more.
void ListingAhead::WaitListed(const Node& node) {
  if (node.done.load(std::memory_order_acquire)) return;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (unsigned spins = 1; !node.done.load(std::memory_order_acquire); ++spins) {
    SpinLock::Pause();
    if (spins % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return;
  }
}

ListingAhead::Node* ListingAhead::Enter(Node* parent, std::size_t index) {
  Node* node = nullptr;
  bool wake = false;
  {
    std::unique_lock<SpinLock> lock(mutex_);
    if (index < parent->nextChild) {
      assert(!parent->begun.empty() && parent->begun.front()->key.back() == index);
      node = parent->begun.front();
      parent->begun.pop_front();
      ahead_.erase(node);
      lock.unlock();
      WaitListed(*node);
      lock.lock();
      if (node->done.load(std::memory_order_relaxed) && !node->again) {
        wake = UpdateLocked();
        lock.unlock();
        Wake(wake);
        return node;
      }
      // Its searcher was put aside by the system (or ran short of
      // descriptors): the walk lists the folder itself rather than wait.
      if (node->done.load(std::memory_order_relaxed)) {
        RetireLocked(*node);
      } else {
        node->abandoned = true;
      }
    }
    Node* own = NewNodeLocked(*parent, static_cast<std::uint32_t>(index));
    if (!node) AdvanceLocked(*parent);
    node = own;
    wake = UpdateLocked();
  }
  Wake(wake);
  MakeOwn(*node);
  {
    std::lock_guard<SpinLock> lock(mutex_);
    ListedLocked(*node);
    wake = UpdateLocked();
  }
  Wake(wake);
  return node;
}

void ListingAhead::Leave(Node* node) {
  bool wake = false;
  {
    std::lock_guard<SpinLock> lock(mutex_);
    if (node->pending) pending_.erase(node);
    node->pending = false;
    // A walk that ended early leaves folders begun below: they go with
    // the lister.
    if (node->begun.empty()) RetireLocked(*node);
    wake = UpdateLocked();
  }
  Wake(wake);
  // Searchers busy with long files close none meanwhile.
  if (retiredCount_.load(std::memory_order_relaxed) > kMostRetired) CloseRetired();
}

void ListingAhead::Close() {
  std::lock_guard<SpinLock> lock(mutex_);
  closing_ = true;
  startable_.store(false);
}

}  // namespace talve
