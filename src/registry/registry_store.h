// The stand-in for the registry: one root kept in a registry-export text file
// (the per-user root in $XDG_CONFIG_HOME/talve/user.reg), read again whenever
// it changed on disk, and saved by merging this process's changes onto what
// the file holds at that moment, under a lock, through a new file renamed
// into place. Plus the place where the classes root gets its answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reg_file_format.h"
#include "write_all.h"

namespace talve {

// The roots a key is opened under.
enum class RegistryRoot { CurrentUser, ClassesRoot };

// Why a store leaves its settings file alone: it reads nothing from it and
// saves nothing to it, as another user could change what it holds or where
// a save would go.
enum class StoreRefusal {
  None,
  FolderForeign,  // the settings folder belongs to another user
  FolderOpen,     // other users may write the settings folder
  ParentForeign,  // the missing settings folder would be made in another user's folder
  FolderLink,     // the way to the settings folder follows another user's symbolic link
  FileLink,       // the settings file is a symbolic link
  FileForeign,    // the settings file belongs to another user
  FileOpen,       // other users may write the settings file
};

struct StoreRefusalReason {
  StoreRefusal refusal = StoreRefusal::None;
  std::string path;  // the folder or file that is refused
};

class RegistryStore {
 public:
  // `filePath` is the settings file; beside it live `filePath`.lock (the lock
  // of every save) and the last five damaged files that saves replaced, kept
  // as `filePath`.bad.1 (the newest) to .bad.5. A damaged file reads as what
  // of it could be read. An empty path keeps everything in memory; saves
  // then fail. As ssh treats ~/.ssh, the folder and the file are used only
  // when they belong to the running user and no other user may write them,
  // and none of these files is ever opened through a symbolic link.
  explicit RegistryStore(std::string filePath, std::string rootName = "HKEY_CURRENT_USER");
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The per-user store, made at the first call from the environment.
  static RegistryStore& CurrentUser();
  // Drops the per-user store with its unsaved changes; the next CurrentUser()
  // reads the environment again. For tests; no key may be open.
  static void ResetCurrentUser();
  // $XDG_CONFIG_HOME/talve/user.reg, else ~/.config/talve/user.reg; "" when
  // no home folder is known.
  static std::string DefaultFilePath();

  // Reads the file again if it changed, then finds the key at `path` ("" is
  // the root); with `create` a missing key is made (saved by the next Flush).
  // Gives the key's stored spelling; false when there is no such key.
  bool OpenKey(std::string_view path, bool create, std::string* spelling);
  // The value (empty name: the default value), or nothing.
  std::optional<RegValue> GetValue(std::string_view path, std::string_view name);
  // Creates or replaces a value in memory; false for a name the file cannot hold.
  bool SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                std::string_view data);
  // Saves this process's changes on top of the file as it is now. True when
  // there was nothing to save or the new file is in place; false when the lock
  // could not be had in time, a damaged file could not be kept aside first or
  // a write failed (the old file is left as it was and the changes stay
  // pending for the next save).
  bool Flush();

  // Why the file was left alone at the last read or save; None when it was used.
  StoreRefusalReason Refusal();

  // How long Flush waits for another process's save (default 4 s).
  void SetLockTimeout(std::chrono::milliseconds timeout);
  const std::string& FilePath() const { return filePath_; }
  bool HasPendingChanges();

 private:
  struct Change {
    bool setValue = false;  // else: create the key
    std::string path, name;
    std::uint32_t type = 0;
    std::string data;
  };
  struct DiskFile {
    FileStamp stamp;
    bool readable = true;  // false: present but could not be read (kept as is)
    std::string bytes;
    RegParseResult parsed;
  };

  void ReloadLocked();
  // The settings folder, open (-1 when it is missing or cannot be opened),
  // made first when `create`; sets refusal_.
  int OpenFolderLocked(bool create);
  DiskFile ReadDisk(int folderFd, const std::string& name);
  void ApplyChange(RegTree& tree, const Change& change) const;
  void RebuildViewLocked();
  bool SaveLocked();

  std::mutex mutex_;
  const std::string filePath_;
  const std::string rootName_;
  std::chrono::milliseconds lockTimeout_{4000};
  bool loaded_ = false;
  FileStamp diskStamp_;
  RegTree disk_;  // the file as last read
  RegTree view_;  // the file with the pending changes on top
  std::vector<Change> pending_;
  StoreRefusalReason refusal_;
};

// The classes root (file-type associations). Keys under Software\Classes of
// the per-user store answer first; what they do not hold is asked of the
// installed source; without one, what the per-user store lacks does not exist.
class ClassesRootSource {
 public:
  virtual ~ClassesRootSource() = default;
  // The values of key `path` (by folded name; "" is the default value);
  // false when there is no such key.
  virtual bool ReadKey(std::string_view path, std::map<std::string, RegValue>* values) = 0;
};
void SetClassesRootSource(std::shared_ptr<ClassesRootSource> source);

// One open key: a key of a store, or a read-only snapshot from the classes
// root's source.
class RegistryKeyHandle {
 public:
  RegistryKeyHandle(RegistryStore* store, std::string path);
  explicit RegistryKeyHandle(std::map<std::string, RegValue> snapshot);

  // The value (null or empty name: the default value), or nothing.
  std::optional<RegValue> Query(const char* name) const;
  // Creates or replaces the value with exactly these bytes.
  bool Set(const char* name, std::uint32_t type, const void* data, std::uint32_t size);
  // Saves the store's pending changes; true when nothing is left unsaved.
  bool Flush();

 private:
  RegistryStore* store_ = nullptr;
  std::string path_;
  std::map<std::string, RegValue> snapshot_;
};

// Opens the key `subKey` (backslash-separated; null or "" is the root) of
// `root`, with `create` making it and its parents when missing. The classes
// root is read-only: `create` does not apply there. Null when it cannot.
std::unique_ptr<RegistryKeyHandle> OpenRegistryKey(RegistryRoot root, const char* subKey,
                                                   bool create);

}  // namespace talve
