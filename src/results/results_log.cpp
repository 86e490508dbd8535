#include "results_log.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "codepage.h"
#include "replace_messages.h"
#include "string_table.h"
#include "temp_file.h"
#include "write_all.h"

namespace talve {
namespace {

// The size at which Emit hands its bytes on.
constexpr std::size_t kEmitBytes = 1 << 20;

// A line as text mode writes it: every line feed becomes CR LF.
void AppendTextLine(std::string& out, std::string_view line) {
  for (char c : line) {
    if (c == '\n') out += '\r';
    out += c;
  }
  out += "\r\n";
}

// The file a symbolic link names, so that saving replaces the target and the
// link stays; any other path as it is.
std::string ResolveLink(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved ? std::string(resolved.get()) : path;
}

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The mode a newly created file gets: read and write for all, less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

class FolderHandle {
 public:
  explicit FolderHandle(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderHandle() {
    if (fd_ >= 0) close(fd_);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int ResultsLog::Emit(const std::function<int(std::string_view)>& write) const {
  std::string out;
  out.reserve(2 * kEmitBytes);
  AppendTextLine(out, CodePageText("検索文字列:") + searchText);
  int error = 0;
  lines.ForEach([&](std::string_view line, const Hit&) {
    if (error != 0) return;
    AppendTextLine(out, line);
    if (out.size() < kEmitBytes) return;
    error = write(out);
    out.clear();
  });
  if (error != 0) return error;
  AppendTextLine(out, statusText);
  return write(out);
}

std::string ResultsLog::Bytes() const {
  std::string out;
  Emit([&out](std::string_view bytes) {
    out += bytes;
    return 0;
  });
  return out;
}

RewriteResult ResultsLog::Save(const std::string& path) const {
  const auto [folder, name] = SplitFolder(ResolveLink(path));
  if (name.empty()) return {RewriteCause::kFileError, EISDIR};
  FolderHandle folderHandle(folder);
  const int folderFd = folderHandle.Fd();
  if (folderFd < 0) return {RewriteCause::kFolderError, errno};
  struct stat old;
  const bool replacing =
      fstatat(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  // A file the user may not write keeps its text, as opening it would refuse.
  if (replacing && faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) != 0) {
    return {RewriteCause::kFileError, errno};
  }
  TempFile temp;  // removed on every way out below that does not rename it
  if (int error = temp.Create(folderFd)) return {RewriteCause::kFolderError, error};
  if (int error = Emit([&temp](std::string_view bytes) {
        return WriteAll(temp.Fd(), bytes.data(), bytes.size());
      })) {
    return {RewriteCause::kWriteError, error};
  }
  if (fchmod(temp.Fd(), replacing ? (old.st_mode & 0777) : NewFileMode()) != 0 ||
      fsync(temp.Fd()) != 0) {
    return {RewriteCause::kWriteError, errno};
  }
  if (int error = temp.GiveTemporaryName()) return {RewriteCause::kFolderError, error};
  if (renameat(folderFd, temp.Name().c_str(), folderFd, name.c_str()) != 0) {
    return {RewriteCause::kFolderError, errno};
  }
  temp.NameMoved();
  temp.Close();     // the text is on disk already
  fsync(folderFd);  // the new name too, where the file system can
  return {};
}

std::string LogSaveFailureMessage(const std::string& path, const RewriteResult& failure) {
  const bool folder = failure.cause == RewriteCause::kFolderError;
  const bool missingFolder = folder && (failure.error == ENOENT || failure.error == ENOTDIR);
  const std::string reason = missingFolder ? "保存先のフォルダーが見つかりません。"
                                           : FileErrorReason(failure.error, folder);
  // The path goes in as bytes; the rest is converted as a whole.
  return Utf8ToCodePage("検索結果を保存できませんでした。\n" + reason + "\n") + path;
}

}  // namespace talve
