// Rewriting a file so that it always holds either its complete old text or its
// complete new text: the new text is built in a temporary file beside it that
// has no name until just before the rename, every write is checked, the old
// file's owner, group, permissions, inode flags and extended attributes come
// along (or the file is refused when they cannot), a read lease keeps watch for
// other writers, a last change check, and one rename over the old name: an
// exchange of names where the file system allows it, so that what it takes
// out of place is checked to be the file that was checked, and put back if not.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "find_record.h"
#include "temp_file.h"

namespace talve {

enum class RewriteStatus {
  kOk,
  kChanged,      // not the file that was recorded, or changed since
  kNotWritable,  // may not or cannot be rewritten; the cause says why
};

// Why a rewrite did not happen.
enum class RewriteCause {
  kNone,
  kChanged,            // not the recorded file, changed since, or written meanwhile
  kFileError,          // the file itself refused: `error` holds errno
  kFolderError,        // its folder refused the temporary file or the rename: errno
  kWriteError,         // writing the new text failed (full disk, size limit): errno
  kReadError,          // the old text could not be read
  kHardLinked,         // a rename would split the file from its other names
  kStickyFolder,       // a sticky folder keeps other users' files from being replaced
  kOpenForWriting,     // another program holds the file open for writing
  kOwnerNotKept,       // the new file could not be given the old one's owner
  kGroupNotKept,       // ... its group
  kModeNotKept,        // ... its permission bits (set-user-id, set-group-id included)
  kFlagsNotKept,       // ... its inode flags (nodump, noatime, ...)
  kAttributesNotKept,  // ... its extended attributes or access ACL
  kTemporaryFile,      // the file is a replace's own temporary file
  kForeignLink,        // reached through another user's symbolic link
};

struct RewriteResult {
  RewriteCause cause = RewriteCause::kNone;
  int error = 0;  // errno, for the causes that name one

  RewriteStatus Status() const {
    if (cause == RewriteCause::kNone) return RewriteStatus::kOk;
    return cause == RewriteCause::kChanged ? RewriteStatus::kChanged : RewriteStatus::kNotWritable;
  }
  bool Ok() const { return cause == RewriteCause::kNone; }
};

// Makes a file-size limit an error (EFBIG) instead of a kill; process-wide.
void IgnoreFileSizeSignal();

// The points of a rewrite at which a test may act (stop the process, write to
// the file); the hook is empty unless a test sets it. Process-wide.
enum class RewriteStage {
  kTemporaryCreated,  // the temporary file exists, empty and without a name
  kTemporaryWritten,  // the new text is complete and on disk, still without a name
  kBackupKept,        // the old text also stands under the backup name
  kTemporaryNamed,    // the new text has its temporary name; the last check follows
  kOldTextKept,       // the journal holds the old text, not yet its record (only with one)
  kRenameAnnounced,   // the rename observer has been told (only with one)
  kLastLookPassed,    // the file was found as it was opened; the rename follows
  kRenamed,           // the new text stands under the file's name
};
void SetRewriteStageHook(std::function<void(RewriteStage)> hook);
// Passes `stage` to the hook: for the steps a rename observer takes.
void ReachRewriteStage(RewriteStage stage);

// What a rewrite holds just before its rename: the new text complete and on
// disk, the old file still under its name, open and checked.
struct PendingRename {
  int oldFd;                     // the old file, as opened (read only)
  const struct stat& oldStatus;  // ... and as it was then
  int newFd;                     // the new text (read and write)
};

// Told of the one moment a record of the old text must be complete: right
// before the rename. It cannot stop the rewrite.
class RenameObserver {
 public:
  virtual ~RenameObserver() = default;
  virtual void BeforeRename(const PendingRename& pending) = 0;
  // The rename announced did not happen: the old file stays as it was.
  virtual void RenameAbandoned() = 0;
};

class SafeRewrite {
 public:
  // The backup name of a bare file name.
  using BackupNamer = std::string (*)(std::string_view name);

  SafeRewrite();
  ~SafeRewrite();  // abandons an uncommitted rewrite
  SafeRewrite(const SafeRewrite&) = delete;
  SafeRewrite& operator=(const SafeRewrite&) = delete;

  // Counts the names of a file that are held where no user sees them (the
  // journal's kept old texts): for the next Open, which does not count them
  // as hard links. Empty: every name counts.
  using HeldLinkCounter = std::function<std::uint32_t(const struct stat& file)>;
  void SetHeldLinkCounter(HeldLinkCounter counter) { heldLinks_ = std::move(counter); }

  // Opens the file at `path` (any length; symbolic links resolved once, by
  // hand) by its folder's descriptor and checks that it is the regular file of
  // `expected` (device, inode, size, write and status-change time) and that
  // the user may write it. A symbolic link on the way whose owner is neither
  // the user nor the owner of what it leads to refuses the file. A second
  // name that is exactly the file's own backup name (`backupName`) beside it
  // is no foreign hard link.
  RewriteResult Open(const std::string& path, const FindRecord& expected, BackupNamer backupName);
  // The folder of the file that Open looked for, as device and inode, to
  // tell folders apart; {0, 0} when Open did not get as far as the folder.
  std::pair<std::uint64_t, std::uint64_t> FolderId() const;
  // Removes the temporary files that rewrites stopped by a crash left in
  // that folder, also after an Open that refused the file; files that a
  // running rewrite holds stay.
  void RemoveLeftovers();
  // A new descriptor on the opened file, at offset 0, owned by the caller.
  int DuplicateSource() const;

  // Creates the temporary file in the file's folder, mode 0600, with the old
  // file's owner, group and inode flags; where the user cannot give it those
  // (not the owner, not in the group), the file is refused before anything
  // is written, never handed to another owner.
  RewriteResult CreateTemporary();
  // Appends bytes to the temporary file. Any failure (short write, ENOSPC,
  // EFBIG, another program opening the file for writing) sticks: later writes
  // do nothing, Commit refuses, and Failure says why.
  bool Write(const char* data, std::size_t size);
  const RewriteResult& Failure() const { return failure_; }
  // Appends every byte of the open file `fd`, from offset 0 to its end (its
  // own offset left alone): the way old bytes are put back. False as Write is,
  // or on a read error (kReadError).
  bool WriteFrom(int fd);

  // The observer of the next Commit (borrowed; nullptr for none).
  void SetRenameObserver(RenameObserver* observer) { observer_ = observer; }

  // Puts the new text in place. With `keepBackup`, the old text is first kept
  // under the backup name (hard link, else copy), never overwriting an
  // existing file; when that name cannot be used, under a generated name in
  // the temporary folder. On any failure the temporary file is removed and the
  // file left as it was. A file that another program saved by a rename,
  // removed or opened for writing while the new text took its place is left
  // as that program left it, and counts as changed.
  RewriteResult Commit(bool keepBackup);

  // Commit in its steps, for several rewrites put in place together, their
  // syncs overlapped; Commit takes them one after another. Any step that
  // fails has removed the temporary file and left the file as it was.
  // 1. The new text complete in the temporary file, with the old file's mode
  // and attributes, not yet on disk.
  RewriteResult Seal();
  int TemporaryFd() const { return temp_.Fd(); }
  // 2. The caller's fsync of TemporaryFd() ended with `error` (0: on disk).
  RewriteResult Synced(int error);
  // 3. The last change check before the backup, the backup when asked, and
  // the temporary file's name.
  RewriteResult Name(bool keepBackup);
  // What a record of the old text keeps; valid until Close.
  PendingRename Pending() const { return {sourceFd_, opened_, temp_.Fd()}; }
  // 4. The last look and the rename, once the observer (if any) has kept
  // the old text; when the rename does not happen it is told so.
  RewriteResult PutNewText();
  // 5. Once FolderFd() has been synced, which makes the rename durable.
  int FolderFd() const { return folderFd_; }
  void Close();
  // Removes the temporary file; the file itself is left alone.
  void Abandon();

 private:
  enum class BackupKind { kNone, kExisting, kBeside, kTemporaryFolder };

  RewriteResult CheckOpened(const FindRecord& expected, BackupNamer backupName);
  RewriteResult TakeLease();
  bool LeaseIntact() const;
  bool OtherNameIsBackup() const;
  RewriteResult KeepOwnerAndFlags();
  bool CarryInodeFlags();
  RewriteResult KeepModeAndAttributes();
  bool CopyExtendedAttributes();
  bool Flush();
  void Fail(RewriteCause cause, int error = 0);
  bool UnchangedSinceOpen(bool withStatusTime) const;
  bool UnchangedUnder(const std::string& name, bool withStatusTime) const;
  RewriteResult PutInPlace();
  RewriteResult RenameOver(const std::string& temporary);
  bool KeepBackup();
  bool CopyInto(int folderFd, std::string& name, mode_t mode);
  bool CopySourceTo(int targetFd);
  void DropBackup();
  void AbandonRename();
  void CloseAll();

  std::string name_;
  std::string backupName_;
  std::string backupPath_;  // a backup in the temporary folder
  BackupKind backup_ = BackupKind::kNone;
  int folderFd_ = -1;
  int sourceFd_ = -1;
  bool leased_ = false;
  TempFile temp_;
  struct stat opened_ {};
  std::vector<char> buffer_;
  RewriteResult failure_;
  RenameObserver* observer_ = nullptr;
  HeldLinkCounter heldLinks_;
  nlink_t ownNames_ = 0;  // the opened file's names less those held out of sight
};

}  // namespace talve
