// Folder listing on raw names with opendir/readdir and records from statx.
#include "listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "codepage.h"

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

// The birth time of an open file where its file system keeps one, else 0.
FileTime BirthTime(int fd) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) {
    return {};
  }
  return FromStatx(sx.stx_btime);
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
    attributes |= kAttrRegularFile;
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

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// readdir gives a root folder a ".." that is the root itself; a root has no parent.
bool IsRootsOwnParent(int dirFd, const char* name) {
  if (std::strcmp(name, "..") != 0) return false;
  struct stat own, parent;
  return fstat(dirFd, &own) == 0 && fstatat(dirFd, "..", &parent, 0) == 0 &&
         own.st_dev == parent.st_dev && own.st_ino == parent.st_ino;
}

std::uint32_t KindOfMode(unsigned mode) {
  if (S_ISDIR(mode)) return kAttrFolder;
  if (S_ISREG(mode)) return kAttrRegularFile;
  return kAttrSystem;
}

// The kind bits of a listed entry, from the listing's type where it gives one;
// false when the entry is gone.
bool KindOf(int dirFd, const struct dirent& entry, std::uint32_t& attributes) {
  switch (entry.d_type) {
    case DT_DIR:
      attributes = kAttrFolder;
      return true;
    case DT_REG:
      attributes = kAttrRegularFile;
      return true;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      attributes = kAttrSystem;
      return true;
  }
  struct stat own;
  if (fstatat(dirFd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(own.st_mode)) {
    attributes = KindOfMode(own.st_mode);
    return true;
  }
  struct stat target;
  bool broken = fstatat(dirFd, entry.d_name, &target, 0) != 0;
  attributes = kAttrLink | (broken ? kAttrSystem : KindOfMode(target.st_mode));
  return true;
}

// Kind bits as an entry stores them in one byte.
constexpr std::uint32_t kKindBits[] = {kAttrFolder, kAttrRegularFile, kAttrSystem, kAttrLink};
// In that byte: the name's lowercased copy follows it.
constexpr std::uint8_t kFoldedCopy = 0x80;

// Name chunks start small and double up to the largest: most folders are
// small, and memory freed that soon is reused without going back to the
// system (which would stop every thread of the process for a moment).
constexpr std::size_t kFirstNameChunkBytes = 4 * 1024;
constexpr std::size_t kNameChunkBytes = 64 * 1024;

// Bytes [from, from + 8) of a lowercased name as a big-endian key, padded
// with zeros past its end.
std::uint64_t KeyAt(const char* folded, std::size_t length, std::size_t from) {
  std::uint64_t key = 0;
  for (std::size_t i = from; i < from + sizeof key; ++i) {
    key = (key << 8) | (i < length ? static_cast<unsigned char>(folded[i]) : 0u);
  }
  return key;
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

const char* FolderEntries::Name(std::size_t i) const { return NameOf(entries_[i]); }

const char* FolderEntries::Folded(const Entry& entry) const {
  const char* name = NameOf(entry);
  return (entry.kind & kFoldedCopy) ? name + entry.nameLength + 1 : name;
}

std::uint32_t FolderEntries::Attributes(std::size_t i) const {
  std::uint32_t attributes = 0;
  for (std::size_t bit = 0; bit < std::size(kKindBits); ++bit) {
    if (entries_[i].kind & (1u << bit)) attributes |= kKindBits[bit];
  }
  return attributes;
}

void FolderEntries::Add(std::string_view name, std::uint32_t attributes) {
  assert(name.size() <= 255);
  bool hasUpper =
      std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  std::size_t bytes = (name.size() + 1) * (hasUpper ? 2 : 1);
  if (chunks_.empty() || chunkUsed_ + bytes > chunkBytes_) {
    chunkBytes_ =
        chunks_.empty() ? kFirstNameChunkBytes : std::min(2 * chunkBytes_, kNameChunkBytes);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkBytes_));
    chunkUsed_ = 0;
  }
  char* at = chunks_.back().get() + chunkUsed_;
  std::memcpy(at, name.data(), name.size());
  at[name.size()] = '\0';
  const char* folded = at;
  if (hasUpper) {
    char* copy = at + name.size() + 1;
    for (std::size_t i = 0; i < name.size(); ++i) {
      copy[i] = static_cast<char>(LowerAsciiByte(static_cast<unsigned char>(name[i])));
    }
    copy[name.size()] = '\0';
    folded = copy;
  }
  const std::uint64_t key = KeyAt(folded, name.size(), 0);
  std::uint8_t kind = hasUpper ? kFoldedCopy : 0;
  for (std::size_t bit = 0; bit < std::size(kKindBits); ++bit) {
    if (attributes & kKindBits[bit]) kind |= static_cast<std::uint8_t>(1u << bit);
  }
  entries_.push_back({key, static_cast<std::uint32_t>(chunks_.size() - 1),
                      static_cast<std::uint16_t>(chunkUsed_),
                      static_cast<std::uint8_t>(name.size()), kind});
  chunkUsed_ += bytes;
}

// Name order: ASCII letter case ignored, then bytes ("A" before "a"). No
// name holds a NUL, so the zero padding of the keys puts a name before every
// longer name it begins. The names are sorted by their first 8 lowercased
// bytes; names alike in those are sorted again by the next 8, and so on, so
// that a folder whose names share a long beginning is sorted on integers
// too, never on the names themselves.
void FolderEntries::Sort() {
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  SortAlike(0, entries_.size(), 0);
}

// Sorts each run of entries in [begin, end) whose keys (bytes `from` to
// `from` + 8) are equal. The keys are as they were when it returns.
void FolderEntries::SortAlike(std::size_t begin, std::size_t end, std::size_t from) {
  for (std::size_t run = begin; run < end;) {
    std::size_t next = run + 1;
    while (next < end && entries_[next].key == entries_[run].key) ++next;
    if (next - run > 1) {
      // Alike past a name's end: then all end there, and only their letter
      // case differs.
      if (entries_[run].nameLength < from + sizeof entries_[run].key) {
        std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(run),
                  entries_.begin() + static_cast<std::ptrdiff_t>(next),
                  [this](const Entry& a, const Entry& b) {
                    return std::memcmp(NameOf(a), NameOf(b), a.nameLength) < 0;
                  });
      } else {
        // The run's key, given back to it without reading the names again.
        const std::uint64_t key = entries_[run].key;
        const std::size_t later = from + sizeof key;
        for (std::size_t i = run; i < next; ++i) {
          entries_[i].key = KeyAt(Folded(entries_[i]), entries_[i].nameLength, later);
        }
        std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(run),
                  entries_.begin() + static_cast<std::ptrdiff_t>(next),
                  [](const Entry& a, const Entry& b) { return a.key < b.key; });
        SortAlike(run, next, later);
        for (std::size_t i = run; i < next; ++i) entries_[i].key = key;
      }
    }
    run = next;
  }
}

void FolderEntries::KeepOnly(std::uint32_t attributes) {
  FolderEntries kept;
  for (std::size_t i = 0; i < Count(); ++i) {
    if ((Attributes(i) & attributes) == attributes) kept.Add(NameView(i), Attributes(i));
  }
  *this = std::move(kept);
}

namespace {

// Lists the open folder `fd` and closes it.
FolderEntries ListOpenFolder(int fd, std::string_view pattern, DotEntries dots) {
  FolderEntries entries;
  if (fd < 0) return entries;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return entries;
  }
  while (const struct dirent* entry = readdir(dir)) {
    if (dots == DotEntries::kLeftOut && IsDotEntry(entry->d_name)) continue;
    if (!WildcardMatch(pattern, entry->d_name)) continue;
    std::uint32_t attributes = 0;
    // An entry removed since readdir saw it is simply left out.
    if (!KindOf(dirfd(dir), *entry, attributes)) continue;
    if (IsRootsOwnParent(dirfd(dir), entry->d_name)) continue;
    entries.Add(entry->d_name, attributes);
  }
  closedir(dir);
  entries.Sort();
  return entries;
}

}  // namespace

namespace {

// The kind bits of an entry its listing gave no usable type for; false when
// it is gone. A link is looked through only when `linkKind` is set.
bool KindFromStat(int dirFd, const char* name, bool linkKind, std::uint32_t& attributes) {
  struct stat own;
  if (fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(own.st_mode)) {
    attributes = KindOfMode(own.st_mode);
    return true;
  }
  attributes = kAttrLink;
  if (!linkKind) return true;
  struct stat target;
  attributes |= fstatat(dirFd, name, &target, 0) != 0 ? kAttrSystem : KindOfMode(target.st_mode);
  return true;
}

// getdents64 hands back at most this much per call.
constexpr std::size_t kDirentBufferBytes = 32 * 1024;

}  // namespace

bool ListWholeFolder(int fd, FolderEntries& entries,
                     const std::function<bool(std::string_view)>& wantsLinkKind) {
  if (fd < 0) return false;
  alignas(struct dirent64) char buffer[kDirentBufferBytes];
  bool first = true;
  while (true) {
    ssize_t filled = getdents64(fd, buffer, sizeof buffer);
    if (filled <= 0) {
      if (filled < 0 && first) return false;
      break;
    }
    first = false;
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (IsDotEntry(name)) continue;
      std::uint32_t attributes = 0;
      switch (entry->d_type) {
        case DT_DIR:
          attributes = kAttrFolder;
          break;
        case DT_REG:
          attributes = kAttrRegularFile;
          break;
        case DT_LNK:
        case DT_UNKNOWN: {
          bool linkKind = wantsLinkKind && wantsLinkKind(name);
          // An entry removed since the listing saw it is simply left out.
          if (!KindFromStat(fd, name, linkKind, attributes)) continue;
          break;
        }
        default:
          attributes = kAttrSystem;
          break;
      }
      entries.Add(name, attributes);
    }
  }
  entries.Sort();
  return true;
}

FolderEntries ListEntries(std::string_view pattern, const std::string& folder, DotEntries dots) {
  return ListOpenFolder(OpenFolder(folder), pattern, dots);
}

FolderEntries ListEntriesAt(int folderFd, std::string_view pattern, DotEntries dots) {
  if (folderFd < 0) return {};
  return ListOpenFolder(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK),
                        pattern, dots);
}

std::vector<FindRecord> ListFolder(std::string_view pattern, const std::string& folder) {
  std::vector<FindRecord> records;
  FolderEntries entries = ListEntries(pattern, folder);
  if (entries.Empty()) return records;
  int fd = OpenFolder(folder);
  if (fd < 0) return records;
  records.reserve(entries.Count());
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    FindRecord record;
    if (FillRecord(fd, entries.Name(i), record)) records.push_back(std::move(record));
  }
  close(fd);
  return records;
}

void RecordOpenedFile(int folderFd, const std::string& name, std::uint32_t listedKind, int fd,
                      const struct stat& opened, FindRecord& record) {
  record = FindRecord{};
  record.name = name;
  std::uint32_t attributes =
      listedKind & (kAttrFolder | kAttrRegularFile | kAttrSystem | kAttrLink);
  if (name[0] == '.') attributes |= kAttrHidden;
  if (IsWriteDenied(folderFd, name.c_str())) attributes |= kAttrReadOnly;
  record.attributes = attributes;
  record.createTime = BirthTime(fd);
  record.accessTime = FromTimespec(opened.st_atim);
  record.writeTime = FromTimespec(opened.st_mtim);
  record.changeTime = FromTimespec(opened.st_ctim);
  record.size = static_cast<std::uint64_t>(opened.st_size);
  record.device = opened.st_dev;
  record.inode = opened.st_ino;
}

bool StatEntry(const std::string& folder, const std::string& name, FindRecord& record) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  // The walk asks for names in the current folder once per file it opens.
  if (folder == ".") return FillRecord(AT_FDCWD, name.c_str(), record);
  int fd = OpenFolder(folder);
  if (fd < 0) return false;
  bool found = FillRecord(fd, name.c_str(), record);
  close(fd);
  return found;
}

bool StatEntryAt(int folderFd, const std::string& name, FindRecord& record) {
  if (folderFd < 0 || name.empty() || name.find('/') != std::string::npos) return false;
  return FillRecord(folderFd, name.c_str(), record);
}

}  // namespace talve
