// Folder listings made ahead of the walk. The walk keeps deciding the
// order; while it works on one folder, the searcher threads list the
// folders it will enter next, the one it needs soonest in depth-first order
// first, so that the thread that commits seldom waits for a listing. Each
// folder is opened once, through its parent's descriptor, and listed once:
// one listing serves every file pattern and the subfolders.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_search.h"
#include "listing.h"
#include "search_state.h"
#include "spin_lock.h"

namespace talve {

// What the walk needs of one folder.
struct FolderListing {
  // Null when the folder is not walked: gone, no folder (or a link) by now,
  // or on a pseudo file system.
  std::shared_ptr<const ListedFolder> folder;
  FolderEntries entries;     // every entry but "." and "..", in name order
  FolderEntries subfolders;  // the folders to enter, in name order (subfolders on)
};

// Folders listed ahead of the walk and not yet entered, at most; up to
// kMostFoldersAhead while folders found since then are needed sooner than
// the last of them.
inline constexpr std::size_t kFoldersAhead = 64;
inline constexpr std::size_t kMostFoldersAhead = 256;

class ListingAhead {
 public:
  class Node;

  // For the walks of `request`. `beforeListing`, when set, is called with a
  // folder's path on the thread that lists it, before it does (tests slow
  // chosen folders down with it).
  explicit ListingAhead(const SearchRequest& request,
                        std::function<void(const std::string&)> beforeListing = {});
  ~ListingAhead();
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  // At most `ahead` folders listed ahead, `most` while the folders found
  // since are needed sooner (kFoldersAhead and kMostFoldersAhead unless
  // set): each holds a descriptor. Before Start.
  void SetAhead(std::size_t ahead, std::size_t most);

  // Called on the walk's thread when it cannot open a folder for want of
  // descriptors, to let go of those it can (the files in flight).
  void SetShortOfDescriptors(std::function<void()> free) { shortOfDescriptors_ = std::move(free); }

  // The walk's thread. Lists the start folder, here and now; `onPseudo`
  // tells that it lies on a pseudo file system.
  Node* Start(const std::shared_ptr<const ListedFolder>& start, bool onPseudo);
  // Subfolder `index` of `parent`'s subfolders, entered in order, each once:
  // its listing taken when made ahead, waited for while it is being made,
  // else made here.
  Node* Enter(Node* parent, std::size_t index);
  static FolderListing& Listing(Node* node);
  // The walk is done with `node` and every folder below it.
  void Leave(Node* node);
  // No listing is begun from now on.
  void Close();

  // The searcher threads. Makes the listing the walk needs soonest, when
  // one may be made now; false when none may.
  bool MakeOne();
  // Whether MakeOne would find one (read without the lock: a hint).
  bool HasWork() const { return startable_.load(); }
  // `wake` is called, without the lock, when a listing may be made; set
  // before the first call of MakeOne.
  void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }
  // Frees the listings the walk has left and closes the folders no file
  // needs any more: the walk's thread hands them over rather than pay for
  // each itself.
  void CloseRetired();
  bool HasRetired() const {
    return nodesRetired_.load(std::memory_order_relaxed) ||
           retired_.load(std::memory_order_relaxed) != nullptr;
  }

 private:
  Node* NewNodeLocked(Node& parent, std::uint32_t index);
  void AdvanceLocked(Node& parent);
  void ListedLocked(Node& node);
  bool StartableLocked() const;
  bool UpdateLocked();
  bool Make(Node& node);
  void MakeOwn(Node& node);
  void WaitListed(const Node& node);
  void ListInto(const std::shared_ptr<const ListedFolder>& folder, FolderListing& listing) const;
  bool MayBeMountPoint(const std::string& path) const;
  void Wake(bool wanted) const;

  struct RetiringFolder;
  std::shared_ptr<const ListedFolder> NewFolder(int fd, const std::string& path);
  void Retire(RetiringFolder* folder);
  void RetireLocked(Node& node);

  struct PendingOrder {
    bool operator()(const Node* a, const Node* b) const;
  };
  struct KeyOrder {
    bool operator()(const Node* a, const Node* b) const;
  };

  const bool subfolders_;
  const std::function<bool(std::string_view)> wantsLinkKind_;
  const std::function<void(const std::string&)> beforeListing_;
  std::size_t aheadLimit_ = kFoldersAhead;
  std::size_t mostAhead_ = kMostFoldersAhead;
  std::vector<std::string> mountPoints_;  // sorted
  bool mountPointsKnown_ = false;
  std::function<void()> wake_;
  std::function<void()> shortOfDescriptors_;

  // Taken by the walk's thread for every folder and by the searchers for
  // every listing: never held across a system call.
  SpinLock mutex_;
  std::list<Node> nodes_;         // every folder begun and not yet left
  std::list<Node> retiredNodes_;  // left, to be freed by a searcher
  std::atomic<bool> nodesRetired_{false};
  // Folders listed whose subfolders are not all begun, by the key of the
  // next one to begin.
  std::set<Node*, PendingOrder> pending_;
  // Folders begun ahead and not yet entered, by key.
  std::set<Node*, KeyOrder> ahead_;
  bool closing_ = false;
  std::atomic<bool> startable_{false};
  std::atomic<RetiringFolder*> retired_{nullptr};  // a stack, taken whole
  std::atomic<std::size_t> retiredCount_{0};       // nodes and folders left, not yet freed
};

}  // namespace talve
