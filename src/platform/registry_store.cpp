#include "platform/registry_store.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "platform/path_parts.h"
#include "platform/write_all.h"

namespace talve {
namespace {

// Larger values would make the file (hex triples the bytes) too large to read.
constexpr std::size_t kMaxValueBytes = kRegFileMaxBytes / 4;
constexpr int kMaxLinkHops = 40;
// Damaged settings files kept beside the file: name.bad.1 (the newest) to .5.
constexpr int kKeptDamagedFiles = 5;

bool MakeFolders(const std::string& folder) {
  if (folder.empty() || folder == "/" || folder == ".") return true;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeFolders(FolderOf(folder))) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file a chain of symbolic links ends at (which need not exist yet), so
// that a save replaces the target and the link stays.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

// Removes what a save that died midway left beside `target`. Saves write their
// temporary files only while they hold the lock, so under it every one found
// is a leftover.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = "." + FileNameOf(target) + ".";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// Writes a complete new file beside `target` with `fill`, syncs it, renames it
// over `target` and syncs the folder. On any failure the temporary file goes
// and `target` is untouched.
bool ReplaceFile(const std::string& target, const std::function<bool(int)>& fill) {
  std::string folder = FolderOf(target);
  RemoveStaleTemporaries(target);
  std::string temp = folder + "/." + FileNameOf(target) + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  mode_t mode = 0600;
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  bool ok = fchmod(fd, mode) == 0 && fill(fd) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  ok = fsync(folderFd) == 0;
  close(folderFd);
  return ok;
}

std::string KeptDamagedName(const std::string& target, int number) {
  return target + ".bad." + std::to_string(number);
}

// Keeps the damaged file `target` as target.bad.1 before a save replaces it;
// the kept files before it move up one number and the oldest is dropped, and
// none is ever overwritten. A second name (a hard link) keeps it: the file
// stays in place until the save's rename, so a failed save loses nothing.
// Where the file system has no hard links, the file is renamed. Called under
// the save lock.
bool KeepDamagedFile(const std::string& target) {
  struct stat file, kept;
  if (stat(target.c_str(), &file) != 0) return false;
  std::string newest = KeptDamagedName(target, 1);
  // Kept already, by a save that then failed.
  if (stat(newest.c_str(), &kept) == 0 && kept.st_dev == file.st_dev &&
      kept.st_ino == file.st_ino) {
    return true;
  }
  // The oldest goes; each later one moves up only into a free place.
  unlink(KeptDamagedName(target, kKeptDamagedFiles).c_str());
  for (int number = kKeptDamagedFiles - 1; number >= 1; --number) {
    std::string to = KeptDamagedName(target, number + 1);
    if (lstat(to.c_str(), &kept) != 0 && errno == ENOENT) {
      rename(KeptDamagedName(target, number).c_str(), to.c_str());
    }
  }
  if (lstat(newest.c_str(), &kept) == 0) return false;  // could not make room
  return link(target.c_str(), newest.c_str()) == 0 || rename(target.c_str(), newest.c_str()) == 0;
}

// An exclusive flock on the lock file, released when this goes (or when the
// process dies, so a crashed copy never blocks the next one).
class SaveLock {
 public:
  SaveLock(const std::string& path, std::chrono::milliseconds timeout) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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

RegistryStore::DiskFile RegistryStore::ReadDisk(const std::string& path) {
  DiskFile file;
  if (path.empty()) return file;
  // O_NONBLOCK: a FIFO in the file's place must not hang the dialog.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
  file.stamp = {true,
                static_cast<std::uint64_t>(st.st_dev),
                static_cast<std::uint64_t>(st.st_ino),
                static_cast<std::uint64_t>(st.st_size),
                st.st_mtim.tv_sec,
                st.st_mtim.tv_nsec,
                st.st_ctim.tv_sec,
                st.st_ctim.tv_nsec};
  if (file.stamp.size > kRegFileMaxBytes) {
    // Never one of ours (a save never writes a larger file): damaged, unread.
    file.parsed.damaged = true;
    close(fd);
    return file;
  }
  char chunk[65536];
  while (file.bytes.size() <= kRegFileMaxBytes) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.readable = false;
      close(fd);
      return file;
    }
    if (got == 0) break;
    file.bytes.append(chunk, static_cast<std::size_t>(got));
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
  struct stat st;
  FileStamp now;
  if (!filePath_.empty() && stat(filePath_.c_str(), &st) == 0) {
    now = {true,
           static_cast<std::uint64_t>(st.st_dev),
           static_cast<std::uint64_t>(st.st_ino),
           static_cast<std::uint64_t>(st.st_size),
           st.st_mtim.tv_sec,
           st.st_mtim.tv_nsec,
           st.st_ctim.tv_sec,
           st.st_ctim.tv_nsec};
  }
  if (loaded_ && now == diskStamp_) return;
  DiskFile file = ReadDisk(filePath_);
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
  if (filePath_.empty() || !MakeFolders(FolderOf(filePath_))) return false;
  SaveLock saveLock(filePath_ + ".lock", lockTimeout_);
  if (!saveLock.Held()) return false;
  // Under the lock: what is on disk now (another copy may have saved since we
  // read it), with this process's changes on top.
  std::string target = ResolveLinks(filePath_);
  DiskFile file = ReadDisk(target);
  if (!file.readable) return false;  // never replace what we could not even read
  if (file.stamp.exists && file.parsed.damaged && !KeepDamagedFile(target)) return false;
  disk_ = file.parsed.tree;
  diskStamp_ = file.stamp;
  RegTree merged = disk_;
  for (const Change& change : pending_) ApplyChange(merged, change);
  std::string text = FormatRegFile(merged, rootName_);
  bool unchanged = file.stamp.exists && !file.parsed.damaged && file.bytes == text;
  if (text.size() > kRegFileMaxBytes || (!unchanged && !ReplaceFile(target, [&](int fd) {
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
