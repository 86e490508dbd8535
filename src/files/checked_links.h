// Paths looked up one name at a time, with every symbolic link on the way
// followed by hand, so that each link can be judged before anything is
// written through it. A link may be followed when its owner is the user who
// follows it or the owner of what it leads to: the rule the kernel applies in
// sticky world-writable folders (protected_symlinks), here applied in every
// folder, and judged by the owner of the link's target rather than of its
// folder, since a folder's owner is the very user who could plant a link.
// Root's links are followed too, as the kernel follows them in root's
// folders: root could write any file itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace talve {

// True when the effective user may follow a link owned by `linkOwner` to
// something owned by `targetOwner`.
bool MayFollowLink(uid_t linkOwner, uid_t targetOwner);

class LinkWalk {
 public:
  // An O_PATH descriptor (owned by the caller) of the folder `path`, relative
  // to `base` (AT_FDCWD or a folder descriptor) unless absolute; each link on
  // the way is followed by hand and judged against the folder it leads to.
  // -1 with errno on failure (ELOOP after 40 links; EACCES for a link that
  // the kernel would not follow either, in a sticky world-writable folder).
  int OpenFolder(int base, std::string_view path);
  // Follows the entry `name` of `folderFd` while it is a symbolic link: then
  // `folderFd` (owned, replaced as the links lead on) and `name` name an entry
  // that is no link, or nothing. The owners of the links followed here are
  // left in `EntryLinkOwners`, to be judged against the owner of the entry
  // once it is open, so that the file judged is the file used. False when a
  // link leads nowhere usable.
  bool FollowEntry(int& folderFd, std::string& name);

  // A link was followed that MayFollowLink refuses (entry links not included).
  bool ForeignLink() const { return foreign_; }
  // The owners of the links FollowEntry followed, in order.
  const std::vector<uid_t>& EntryLinkOwners() const { return entryLinkOwners_; }
  // True when every link FollowEntry followed may lead to a file of `owner`
  // (and none lies where the kernel itself would refuse to follow it).
  bool EntryLinksMayLeadTo(uid_t owner) const;

 private:
  bool Step(int& fd, const std::string& name);

  int hops_ = 0;
  bool foreign_ = false;
  bool entryRefused_ = false;
  std::vector<uid_t> entryLinkOwners_;
};

}  // namespace talve
