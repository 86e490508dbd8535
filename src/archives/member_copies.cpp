#include "member_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "member_reader.h"
#include "temp_folder.h"
#include "write_all.h"

namespace talve {
namespace {

constexpr std::size_t kCopyBlockBytes = 64 * 1024;

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of the user's
// that no one else may enter, else the temporary folder.
std::string CopiesBase() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat status {};
  if (runtime && runtime[0] == '/' && lstat(runtime, &status) == 0 && S_ISDIR(status.st_mode) &&
      status.st_uid == geteuid() && (status.st_mode & 077) == 0) {
    std::string base = runtime;
    if (base.back() != '/') base += '/';
    return base;
  }
  return TempFolder();
}

std::string BareName(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Removes what `fd` (a folder) holds, one level of subfolders deep.
void EmptyFolder(int fd) {
  int listFd = dup(fd);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    if (unlinkat(fd, name.c_str(), 0) == 0) continue;
    int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      EmptyFolder(sub);
      close(sub);
    }
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

MemberCopies& MemberCopies::Instance() {
  static MemberCopies copies;
  return copies;
}

bool MemberCopies::MakeFolder() {
  if (folderFd_ >= 0) return true;
  std::string pattern = CopiesBase() + "talve-members-XXXXXX";
  // mkdtemp makes it 0700, never through a link.
  if (!mkdtemp(pattern.data())) return false;
  folderFd_ = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd_ < 0) {
    rmdir(pattern.c_str());
    return false;
  }
  folder_ = pattern + "/";
  return true;
}

std::string MemberCopies::CopyOf(const std::string& archivePath, std::uint32_t index,
                                 const std::string& name) {
  auto key = std::make_tuple(archivePath, index, name);
  if (auto known = copies_.find(key); known != copies_.end()) {
    struct stat status {};
    if (lstat(known->second.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return known->second;
    copies_.erase(known);
  }
  const std::string bare = BareName(archivePath);
  const PackKind kind = PackKindOfName(bare);
  if (kind == PackKind::kNone || !MakeFolder()) return {};
  // Each copy in a folder of its own, so that it keeps the member's own
  // name (the program it opens in may go by the extension).
  const std::string sub = std::to_string(made_++);
  if (mkdirat(folderFd_, sub.c_str(), 0700) != 0) return {};
  std::string fileName =
      kind == PackKind::kCompressed ? std::string(NameInside(bare)) : BareName(name);
  if (fileName.empty()) fileName = "member";
  const std::string relative = sub + "/" + fileName;
  int out = openat(folderFd_, relative.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return {};
  bool copied = Extract(archivePath, kind, index, name, out);
  // Read-only: what the user types there could not reach the archive.
  if (copied) copied = fchmod(out, 0400) == 0;
  if (close(out) != 0) copied = false;
  if (!copied) {
    unlinkat(folderFd_, relative.c_str(), 0);
    return {};
  }
  std::string path = folder_ + relative;
  copies_[key] = path;
  return path;
}

bool MemberCopies::Extract(const std::string& archivePath, PackKind kind, std::uint32_t index,
                           const std::string& name, int outFd) {
  int in = OpenPath(archivePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat status {};
  ArchiveReader reader;
  bool copied = false;
  if (fstat(in, &status) == 0 && S_ISREG(status.st_mode) && reader.Open(in, kind)) {
    MemberInfo member;
    while (reader.NextMember(member) == ArchiveReader::Next::kMember) {
      if (member.index < index) continue;
      // The archive changed since the search if the name differs.
      if (member.index != index || member.name != name || !member.regular) break;
      std::vector<char> block(kCopyBlockBytes);
      ssize_t got = 0;
      copied = true;
      while ((got = reader.Read(block.data(), block.size())) > 0) {
        if (WriteAll(outFd, block.data(), static_cast<std::size_t>(got)) != 0) {
          copied = false;
          break;
        }
      }
      copied = copied && got == 0;
      break;
    }
  }
  reader.Close();
  close(in);
  return copied;
}

void MemberCopies::RemoveAll() {
  copies_.clear();
  if (folderFd_ < 0) return;
  EmptyFolder(folderFd_);
  close(folderFd_);
  folderFd_ = -1;
  std::string folder = folder_;
  folder.pop_back();
  rmdir(folder.c_str());
  folder_.clear();
}

}  // namespace talve
