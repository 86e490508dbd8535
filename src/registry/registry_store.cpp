#include "registry_store.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "checked_links.h"
#include "folder_names.h"
#include "path_parts.h"
#include "temp_file.h"
#include "write_all.h"

namespace talve {
namespace {

// Larger values would make the file (hex triples the bytes) too large to read.
constexpr std::size_t kMaxValueBytes = kRegFileMaxBytes / 4;
// Damaged settings files kept beside the file: name.bad.1 (the newest) to .5.
constexpr int kKeptDamagedFiles = 5;

// Files that are not the running user's, or that other users may change,
// are left alone, as ssh leaves ~/.ssh alone.
bool Foreign(const struct stat& st) { return st.st_uid != geteuid(); }
bool OpenToOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A folder may be made in a folder of the running user's or root's: made
// anywhere else, it would belong to one user and sit where another decides.
bool MayMakeFolderIn(const struct stat& parent) { return !Foreign(parent) || parent.st_uid == 0; }

// The nearest folder of `folder` (itself included) that exists, and its status.
std::string NearestExisting(std::string folder, struct stat& st) {
  while (stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || folder == "/" || folder == ".") return {};
    folder = FolderOf(folder);
  }
  return folder;
}

// Whether the way to `folder`, as far as it exists, follows a symbolic link
// that another user planted (one MayFollowLink refuses): another user's link
// could lead the settings into a folder the running user never chose.
bool ThroughForeignLink(const std::string& folder) {
  struct stat st;
  const std::string existing = NearestExisting(folder, st);
  if (existing.empty()) return false;
  LinkWalk walk;
  const int fd = walk.OpenFolder(AT_FDCWD, existing);
  if (fd >= 0) close(fd);
  return walk.ForeignLink();
}

// Makes `folder` and the folders above it that are missing, each 0700; false
// with `refusedIn` set when one would go into another user's folder.
bool MakeFolders(const std::string& folder, std::string& refusedIn) {
  if (folder.empty() || folder == "/" || folder == ".") return true;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = FolderOf(folder);
  if (!MakeFolders(parent, refusedIn)) return false;
  if (stat(parent.c_str(), &st) != 0) return false;
  if (!MayMakeFolderIn(st)) {
    refusedIn = parent;
    return false;
  }
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Why the entry `name` of the settings folder is not to be used, looked at
// without following a link; None also when it does not exist.
StoreRefusal CheckEntry(int folderFd, const std::string& name) {
  struct stat st;
  if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return StoreRefusal::None;
  if (S_ISLNK(st.st_mode)) return StoreRefusal::FileLink;
  if (!S_ISREG(st.st_mode)) return StoreRefusal::None;  // read as nothing, never replaced
  if (Foreign(st)) return StoreRefusal::FileForeign;
  if (OpenToOthers(st)) return StoreRefusal::FileOpen;
  return StoreRefusal::None;
}

// Removes what a save that died midway left beside `name`. Saves write their
// temporary files only while they hold the lock, so under it every one found
// is a leftover.
void RemoveStaleTemporaries(int folderFd, const std::string& name) {
  const std::string prefix = "." + name + ".";
  for (const std::string& entry : NamesInFolder(folderFd)) {
    if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix)) {
      unlinkat(folderFd, entry.c_str(), 0);
    }
  }
}

// Writes a complete new file beside `name` with `fill`, syncs it, renames it
// over `name` and syncs the folder. On any failure the temporary file goes
// and `name` is untouched. The rename replaces only a regular file of the
// running user's, never a link or what it leads to.
bool ReplaceFile(int folderFd, const std::string& name, const std::function<bool(int)>& fill) {
  RemoveStaleTemporaries(folderFd, name);
  std::string temp;
  int fd = CreateExclusive(folderFd, "." + name + ".", temp);
  if (fd < 0) return false;
  mode_t mode = 0600;
  struct stat st;
  if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  }
  bool ok = fchmod(fd, mode) == 0 && fill(fd) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) {
    const bool present = fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ok = !present || (S_ISREG(st.st_mode) && !Foreign(st));
  }
  if (ok) ok = renameat(folderFd, temp.c_str(), folderFd, name.c_str()) == 0;
  if (!ok) {
    unlinkat(folderFd, temp.c_str(), 0);
    return false;
  }
  return fsync(folderFd) == 0;
}

std::string KeptDamagedName(const std::string& name, int number) {
  return name + ".bad." + std::to_string(number);
}

// Keeps the damaged file `name` as name.bad.1 before a save replaces it;
// the kept files before it move up one number and the oldest is dropped, and
// none is ever overwritten. A second name (a hard link) keeps it: the file
// stays in place until the save's rename, so a failed save loses nothing.
// Where the file system has no hard links, the file is renamed. Links among
// the kept names are moved as links, never followed. Called under the save
// lock.
bool KeepDamagedFile(int folderFd, const std::string& name) {
  struct stat file, kept;
  if (fstatat(folderFd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return false;
  std::string newest = KeptDamagedName(name, 1);
  // Kept already, by a save that then failed.
  if (fstatat(folderFd, newest.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
      kept.st_dev == file.st_dev && kept.st_ino == file.st_ino) {
    return true;
  }
  // The oldest goes; each later one moves up only into a free place.
  unlinkat(folderFd, KeptDamagedName(name, kKeptDamagedFiles).c_str(), 0);
  for (int number = kKeptDamagedFiles - 1; number >= 1; --number) {
    std::string to = KeptDamagedName(name, number + 1);
    if (fstatat(folderFd, to.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
      renameat(folderFd, KeptDamagedName(name, number).c_str(), folderFd, to.c_str());
    }
  }
  if (fstatat(folderFd, newest.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0) return false;
  return linkat(folderFd, name.c_str(), folderFd, newest.c_str(), 0) == 0 ||
         renameat(folderFd, name.c_str(), folderFd, newest.c_str()) == 0;
}

// An exclusive flock on the lock file, released when this goes (or when the
// process dies, so a crashed copy never blocks the next one).
class SaveLock {
 public:
  SaveLock(int folderFd, const std::string& name, std::chrono::milliseconds timeout) {
    fd_ = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) ||
          std::chrono::steady_clock::now() >= deadline) {
        close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~SaveLock() {
    if (fd_ >= 0) close(fd_);
  }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A process-wide pointer and the mutex that guards it.
template <typename Pointer>
struct GuardedSlot {
  std::mutex mutex;
  Pointer value;
};

GuardedSlot<std::unique_ptr<RegistryStore>>& CurrentUserSlot() {
  static GuardedSlot<std::unique_ptr<RegistryStore>> slot;
  return slot;
}

GuardedSlot<std::shared_ptr<ClassesRootSource>>& SourceSlot() {
  static GuardedSlot<std::shared_ptr<ClassesRootSource>> slot;
  return slot;
}

}  // namespace

RegistryStore::RegistryStore(std::string filePath, std::string rootName)
    : filePath_(std::move(filePath)), rootName_(std::move(rootName)) {}

RegistryStore& RegistryStore::CurrentUser() {
  auto& slot = CurrentUserSlot();
  std::lock_guard lock(slot.mutex);
  if (!slot.value) slot.value = std::make_unique<RegistryStore>(DefaultFilePath());
  return *slot.value;
}

void RegistryStore::ResetCurrentUser() {
  auto& slot = CurrentUserSlot();
  std::lock_guard lock(slot.mutex);
  slot.value.reset();
}

std::string RegistryStore::DefaultFilePath() {
  // As the XDG base directories have it, a relative XDG_CONFIG_HOME is ignored.
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config && config[0] == '/') {
    folder = config;
  } else {
    const char* home = getenv("HOME");
    std::string homeFolder = home && home[0] == '/' ? home : "";
    if (homeFolder.empty()) {
      struct passwd entry;
      struct passwd* found = nullptr;
      char buffer[4096];
      if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
          found->pw_dir && found->pw_dir[0] == '/') {
        homeFolder = found->pw_dir;
      }
    }
    if (homeFolder.empty()) return {};
    folder = homeFolder + "/.config";
  }
  return folder + "/talve/user.reg";
}

void RegistryStore::SetLockTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  lockTimeout_ = timeout;
}

bool RegistryStore::HasPendingChanges() {
  std::lock_guard lock(mutex_);
  return !pending_.empty();
}

StoreRefusalReason RegistryStore::Refusal() {
  std::lock_guard lock(mutex_);
  return refusal_;
}

int RegistryStore::OpenFolderLocked(bool create) {
  refusal_ = {};
  if (filePath_.empty()) return -1;
  const std::string folder = FolderOf(filePath_);
  if (ThroughForeignLink(folder)) {
    refusal_ = {StoreRefusal::FolderLink, folder};
    return -1;
  }
  std::string refusedIn;
  if (create && !MakeFolders(folder, refusedIn)) {
    if (!refusedIn.empty()) refusal_ = {StoreRefusal::ParentForeign, refusedIn};
    return -1;
  }
  // The folder may be reached through a link of the user's or root's (as
  // ~/.ssh may); what counts then is the folder it is.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    // Missing: it will be made at the first save, if that may be done there.
    const bool missing = errno == ENOENT;
    const std::string parent = missing ? NearestExisting(folder, st) : std::string();
    if (!parent.empty() && !MayMakeFolderIn(st)) {
      refusal_ = {StoreRefusal::ParentForeign, parent};
    }
    return -1;
  }
  if (fstat(fd, &st) != 0 || Foreign(st)) {
    refusal_ = {StoreRefusal::FolderForeign, folder};
  } else if (OpenToOthers(st)) {
    refusal_ = {StoreRefusal::FolderOpen, folder};
  } else if (StoreRefusal entry = CheckEntry(fd, FileNameOf(filePath_));
             entry != StoreRefusal::None) {
    refusal_ = {entry, filePath_};
  }
  if (refusal_.refusal != StoreRefusal::None) {
    close(fd);
    return -1;
  }
  return fd;
}

RegistryStore::DiskFile RegistryStore::ReadDisk(int folderFd, const std::string& name) {
  DiskFile file;
  if (folderFd < 0) return file;
  // O_NONBLOCK: a FIFO in the file's place must not hang the dialog.
  int fd = openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    file.stamp.exists = errno != ENOENT;
    file.readable = errno == ENOENT;
    return file;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    file.stamp.exists = true;
    file.readable = false;
    close(fd);
    return file;
  }
  file.stamp = StampOf(st);
  if (file.stamp.size > kRegFileMaxBytes) {
    // Never one of ours (a save never writes a larger file): damaged, unread.
    file.parsed.damaged = true;
    close(fd);
    return file;
  }
  // Read no further once past the limit: a file that grew meanwhile is
  // damaged all the same.
  auto append = [&file](const char* data, std::size_t size) {
    file.bytes.append(data, size);
    return file.bytes.size() <= kRegFileMaxBytes;
  };
  if (ReadAll(fd, append) != 0) {
    file.readable = false;
    close(fd);
    return file;
  }
  file.parsed = ParseRegFile(file.bytes, rootName_);
  close(fd);
  return file;
}

void RegistryStore::ApplyChange(RegTree& tree, const Change& change) const {
  if (change.setValue) {
    tree.SetValue(change.path, change.name, change.type, change.data);
  } else {
    tree.Create(change.path);
  }
}

void RegistryStore::RebuildViewLocked() {
  view_ = disk_;
  for (const Change& change : pending_) ApplyChange(view_, change);
}

void RegistryStore::ReloadLocked() {
  const int folderFd = OpenFolderLocked(false);
  const std::string name = FileNameOf(filePath_);
  struct stat st;
  FileStamp now;
  if (folderFd >= 0 && fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    now = StampOf(st);
  }
  if (loaded_ && now == diskStamp_) {
    if (folderFd >= 0) close(folderFd);
    return;
  }
  DiskFile file = ReadDisk(folderFd, name);
  if (folderFd >= 0) close(folderFd);
  disk_ = std::move(file.parsed.tree);
  diskStamp_ = file.stamp;
  loaded_ = true;
  RebuildViewLocked();
}

bool RegistryStore::OpenKey(std::string_view path, bool create, std::string* spelling) {
  std::lock_guard lock(mutex_);
  if (!IsValidRegKeyPath(path)) return false;
  ReloadLocked();
  const RegKeyData* key = view_.Find(path);
  if (!key && create) {
    Change change;
    change.path = std::string(path);
    ApplyChange(view_, change);
    pending_.push_back(std::move(change));
    key = view_.Find(path);
  }
  if (!key) return false;
  if (spelling) *spelling = key->path;
  return true;
}

std::optional<RegValue> RegistryStore::GetValue(std::string_view path, std::string_view name) {
  std::lock_guard lock(mutex_);
  if (!loaded_) ReloadLocked();
  const RegKeyData* key = view_.Find(path);
  if (!key) return std::nullopt;
  auto found = key->values.find(FoldRegName(name));
  if (found == key->values.end()) return std::nullopt;
  return found->second;
}

bool RegistryStore::SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                             std::string_view data) {
  std::lock_guard lock(mutex_);
  if (!IsValidRegKeyPath(path) || !IsValidRegValueName(name) || data.size() > kMaxValueBytes) {
    return false;
  }
  if (!loaded_) ReloadLocked();
  Change change{true, std::string(path), std::string(name), type, std::string(data)};
  ApplyChange(view_, change);
  pending_.push_back(std::move(change));
  return true;
}

bool RegistryStore::Flush() {
  std::lock_guard lock(mutex_);
  if (pending_.empty()) return true;
  return SaveLocked();
}

bool RegistryStore::SaveLocked() {
  struct FolderFd {
    int fd;
    ~FolderFd() {
      if (fd >= 0) close(fd);
    }
  } folder{OpenFolderLocked(true)};
  if (folder.fd < 0) return false;
  const std::string name = FileNameOf(filePath_);
  SaveLock saveLock(folder.fd, name + ".lock", lockTimeout_);
  if (!saveLock.Held()) return false;
  // Under the lock: what is on disk now (another copy may have saved since we
  // read it), with this process's changes on top.
  if (StoreRefusal entry = CheckEntry(folder.fd, name); entry != StoreRefusal::None) {
    refusal_ = {entry, filePath_};
    return false;
  }
  DiskFile file = ReadDisk(folder.fd, name);
  if (!file.readable) return false;  // never replace what we could not even read
  if (file.stamp.exists && file.parsed.damaged && !KeepDamagedFile(folder.fd, name)) return false;
  disk_ = file.parsed.tree;
  diskStamp_ = file.stamp;
  RegTree merged = disk_;
  for (const Change& change : pending_) ApplyChange(merged, change);
  std::string text = FormatRegFile(merged, rootName_);
  bool unchanged = file.stamp.exists && !file.parsed.damaged && file.bytes == text;
  if (text.size() > kRegFileMaxBytes || (!unchanged && !ReplaceFile(folder.fd, name, [&](int fd) {
        return WriteAll(fd, text.data(), text.size()) == 0;
      }))) {
    RebuildViewLocked();
    return false;
  }
  disk_ = std::move(merged);
  pending_.clear();
  view_ = disk_;
  // Stamp of what we wrote, so that the next open does not read it again.
  loaded_ = false;
  ReloadLocked();
  return true;
}

void SetClassesRootSource(std::shared_ptr<ClassesRootSource> source) {
  auto& slot = SourceSlot();
  std::lock_guard lock(slot.mutex);
  slot.value = std::move(source);
}

RegistryKeyHandle::RegistryKeyHandle(RegistryStore* store, std::string path)
    : store_(store), path_(std::move(path)) {}

RegistryKeyHandle::RegistryKeyHandle(std::map<std::string, RegValue> snapshot)
    : snapshot_(std::move(snapshot)) {}

std::optional<RegValue> RegistryKeyHandle::Query(const char* name) const {
  std::string_view valueName = name ? name : "";
  if (store_) return store_->GetValue(path_, valueName);
  auto found = snapshot_.find(FoldRegName(valueName));
  if (found == snapshot_.end()) return std::nullopt;
  return found->second;
}

bool RegistryKeyHandle::Set(const char* name, std::uint32_t type, const void* data,
                            std::uint32_t size) {
  if (!store_ || (!data && size > 0)) return false;
  std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  return store_->SetValue(path_, name ? name : "", type, bytes);
}

bool RegistryKeyHandle::Flush() { return store_ ? store_->Flush() : true; }

std::unique_ptr<RegistryKeyHandle> OpenRegistryKey(RegistryRoot root, const char* subKey,
                                                   bool create) {
  std::string path = subKey ? subKey : "";
  if (!IsValidRegKeyPath(path)) return nullptr;
  RegistryStore& store = RegistryStore::CurrentUser();
  std::string spelling;
  if (root == RegistryRoot::CurrentUser) {
    if (!store.OpenKey(path, create, &spelling)) return nullptr;
    return std::make_unique<RegistryKeyHandle>(&store, spelling);
  }
  // The user's own classes come first, as on the original platform.
  std::string userPath = path.empty() ? "Software\\Classes" : "Software\\Classes\\" + path;
  if (store.OpenKey(userPath, false, &spelling)) {
    return std::make_unique<RegistryKeyHandle>(&store, spelling);
  }
  std::shared_ptr<ClassesRootSource> source;
  {
    auto& slot = SourceSlot();
    std::lock_guard lock(slot.mutex);
    source = slot.value;
  }
  std::map<std::string, RegValue> values;
  if (source && source->ReadKey(path, &values)) {
    return std::make_unique<RegistryKeyHandle>(std::move(values));
  }
  return nullptr;
}

}  // namespace talve
