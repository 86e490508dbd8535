// Folder listing on raw names with opendir/readdir and records from statx.
#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/codepage.h"

namespace talve {
namespace {

inline unsigned char LowerAsciiByte(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + 32) : byte;
}

// Compares one character of the pattern with one of the name, ASCII case ignored.
bool SameCharacter(std::string_view pattern, std::size_t p, std::size_t patternLength,
                   std::string_view name, std::size_t n, std::size_t nameLength) {
  if (patternLength != nameLength) return false;
  for (std::size_t i = 0; i < nameLength; ++i) {
    unsigned char a = static_cast<unsigned char>(pattern[p + i]);
    unsigned char b = static_cast<unsigned char>(name[n + i]);
    if (nameLength == 1 ? LowerAsciiByte(a) != LowerAsciiByte(b) : a != b) return false;
  }
  return true;
}

// `*` and `?` step over whole characters, so a pattern never matches into a
// double-byte character. Greedy with one backtrack point: linear in practice.
bool MatchCharacters(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    std::size_t nameLength = CharLength(name.data() + n, name.size() - n);
    if (p < pattern.size()) {
      if (pattern[p] == '*') {
        starP = ++p;
        starN = n;
        continue;
      }
      std::size_t patternLength = CharLength(pattern.data() + p, pattern.size() - p);
      if (pattern[p] == '?' || SameCharacter(pattern, p, patternLength, name, n, nameLength)) {
        p += pattern[p] == '?' ? 1 : patternLength;
        n += nameLength;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    starN += CharLength(name.data() + starN, name.size() - starN);
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct Status {
  unsigned mode = 0;
  std::uint64_t size = 0, device = 0, inode = 0;
  FileTime birth, access, write, change;
};

FileTime FromStatx(const struct statx_timestamp& t) { return {t.tv_sec, t.tv_nsec}; }
FileTime FromTimespec(const struct timespec& t) { return {t.tv_sec, t.tv_nsec}; }

// statx where the kernel has it (for the birth time), else fstatat.
bool StatAt(int dirFd, const char* name, bool follow, Status& out) {
  static std::atomic<bool> noStatx{false};  // the walk's thread and the dialog's both list
  int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (!noStatx) {
    struct statx sx;
    if (statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
      out.mode = sx.stx_mode;
      out.size = sx.stx_size;
      out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
      out.inode = sx.stx_ino;
      out.birth = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : FileTime{};
      out.access = FromStatx(sx.stx_atime);
      out.write = FromStatx(sx.stx_mtime);
      out.change = FromStatx(sx.stx_ctime);
      return true;
    }
    // Old kernels lack statx (ENOSYS); some container filters refuse it (EPERM).
    if (errno != ENOSYS && errno != EPERM) return false;
    if (errno == ENOSYS) noStatx = true;
  }
  struct stat st;
  if (fstatat(dirFd, name, &st, flags) != 0) return false;
  out.mode = st.st_mode;
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.birth = FileTime{};
  out.access = FromTimespec(st.st_atim);
  out.write = FromTimespec(st.st_mtim);
  out.change = FromTimespec(st.st_ctim);
  return true;
}

// Asks the kernel rather than reading mode bits, so that owners, groups, ACLs
// and read-only mounts all count. A broken link (ENOENT) is not read-only.
bool IsWriteDenied(int dirFd, const char* name) {
  if (faccessat(dirFd, name, W_OK, AT_EACCESS) == 0) return false;
  return errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY;
}

bool FillRecord(int dirFd, const char* name, FindRecord& record) {
  Status own;
  if (!StatAt(dirFd, name, false, own)) return false;
  record = FindRecord{};
  record.name = name;
  Status target = own;
  bool isLink = S_ISLNK(own.mode);
  bool broken = isLink && !StatAt(dirFd, name, true, target);
  if (broken) target = own;
  std::uint32_t attributes = 0;
  if (isLink) attributes |= kAttrLink;
  if (broken) {
    attributes |= kAttrSystem;
  } else if (S_ISDIR(target.mode)) {
    attributes |= kAttrFolder;
  } else if (S_ISREG(target.mode)) {
    attributes |= kAttrArchive;
  } else {
    attributes |= kAttrSystem;
  }
  if (name[0] == '.') attributes |= kAttrHidden;
  if (IsWriteDenied(dirFd, name)) attributes |= kAttrReadOnly;
  record.attributes = attributes;
  record.createTime = target.birth;
  record.accessTime = target.access;
  record.writeTime = target.write;
  record.changeTime = target.change;
  record.size = target.size;
  record.device = target.device;
  record.inode = target.inode;
  return true;
}

bool NameOrder(const FindRecord& a, const FindRecord& b) {
  std::size_t common = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < common; ++i) {
    unsigned char x = LowerAsciiByte(static_cast<unsigned char>(a.name[i]));
    unsigned char y = LowerAsciiByte(static_cast<unsigned char>(b.name[i]));
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;  // same letters: byte order decides ("A" before "a")
}

// readdir gives a root folder a ".." that is the root itself; a root has no parent.
bool IsRootsOwnParent(int dirFd, const FindRecord& record) {
  struct stat own;
  return record.name == ".." && fstat(dirFd, &own) == 0 && own.st_dev == record.device &&
         own.st_ino == record.inode;
}

int OpenFolder(const std::string& folder) {
  return open(folder.empty() ? "." : folder.c_str(),
              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  if (MatchCharacters(pattern, name)) return true;
  // "stem.*" also lists a name with no dot at all, as "stem" alone would.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return MatchCharacters(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

std::vector<FindRecord> ListFolder(std::string_view pattern, const std::string& folder) {
  std::vector<FindRecord> records;
  int fd = OpenFolder(folder);
  if (fd < 0) return records;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return records;
  }
  while (const struct dirent* entry = readdir(dir)) {
    if (!WildcardMatch(pattern, entry->d_name)) continue;
    FindRecord record;
    // An entry removed since readdir saw it is simply left out.
    if (FillRecord(dirfd(dir), entry->d_name, record) && !IsRootsOwnParent(dirfd(dir), record)) {
      records.push_back(std::move(record));
    }
  }
  closedir(dir);
  std::sort(records.begin(), records.end(), NameOrder);
  return records;
}

bool StatEntry(const std::string& folder, const std::string& name, FindRecord& record) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  int fd = OpenFolder(folder);
  if (fd < 0) return false;
  bool found = FillRecord(fd, name.c_str(), record);
  close(fd);
  return found;
}

}  // namespace talve
