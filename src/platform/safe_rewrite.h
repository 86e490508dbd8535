// Rewriting a file so that it always holds either its complete old text or its
// complete new text: a temporary file beside it, every write checked, the old
// file's permissions, owner and extended attributes carried over, fsync, a last
// change check, and one rename over the old name.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/find_record.h"

namespace talve {

enum class RewriteStatus {
  kOk,
  kChanged,      // not the file that was recorded, or changed since
  kNotWritable,  // may not be written, or its folder refuses the temporary file
};

// Makes a file-size limit an error (EFBIG) instead of a kill; process-wide.
void IgnoreFileSizeSignal();

class SafeRewrite {
 public:
  // Names of the temporary files begin with this; never derived from the file.
  static constexpr const char* kTempPrefix = "TALVE32";

  SafeRewrite();
  ~SafeRewrite();  // abandons an uncommitted rewrite
  SafeRewrite(const SafeRewrite&) = delete;
  SafeRewrite& operator=(const SafeRewrite&) = delete;

  // Resolves a symbolic link once and opens the file for reading and writing
  // relative to its folder. kChanged unless the open file is the regular file of
  // `expected` (device, inode, size, write and status-change time);
  // kNotWritable when it may not be written or has more than one hard link.
  RewriteStatus Open(const std::string& path, const FindRecord& expected);
  // The file actually rewritten: `path`, or the target of its link.
  const std::string& TargetPath() const { return targetPath_; }
  // A new descriptor on the opened file, at offset 0, owned by the caller.
  int DuplicateSource() const;

  // Creates the temporary file in the file's folder, exclusively, mode 0600.
  RewriteStatus CreateTemporary();
  // Appends bytes to the temporary file. Any failure (short write, ENOSPC,
  // EFBIG) sticks: later writes do nothing and Commit refuses.
  bool Write(const char* data, std::size_t size);
  bool Failed() const { return failed_; }

  // Puts the new text in place. With a `backupName`, the old text is first kept
  // under it (hard link, else copy), never overwriting an existing file; when
  // that name cannot be used, under a generated name in the temporary folder.
  // On any failure the temporary file is removed and the file left as it was.
  RewriteStatus Commit(const std::string& backupName);
  // Removes the temporary file; the file itself is left alone.
  void Abandon();
  // Where the last Commit kept the old text ("" without a backup).
  const std::string& BackupPath() const { return backupPath_; }

 private:
  bool Flush();
  bool CopyAttributes();
  bool UnchangedSinceOpen() const;
  bool KeepBackup(const std::string& backupName);
  bool CopySourceTo(int targetFd);
  void CloseAll();

  std::string targetPath_;
  std::string folder_;
  std::string name_;
  std::string tempName_;
  std::string backupPath_;
  int folderFd_ = -1;
  int sourceFd_ = -1;
  int tempFd_ = -1;
  struct stat opened_ {};
  std::vector<char> buffer_;
  bool failed_ = false;
};

}  // namespace talve
