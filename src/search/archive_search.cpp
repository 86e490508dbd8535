#include "archive_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive_names.h"
#include "drives.h"
#include "listing.h"
#include "request_parsing.h"

namespace talve {
namespace {

// A member's first bytes are kept, so that its search can start again after
// a byte order mark (the scan tells the mark by its first block).
constexpr std::size_t kReplayBytes = 256 * 1024;

// A member read once from its start, its first bytes read again on request.
class MemberStream : public RewindableSource {
 public:
  explicit MemberStream(ByteSource& member) : member_(member) {}

  ssize_t Read(char* buffer, std::size_t size) override {
    if (at_ < kept_.size()) {
      std::size_t take = std::min(size, kept_.size() - at_);
      std::memcpy(buffer, kept_.data() + at_, take);
      at_ += take;
      return static_cast<ssize_t>(take);
    }
    ssize_t got = member_.Read(buffer, size);
    if (got > 0 && !overflowed_) {
      if (kept_.size() + static_cast<std::size_t>(got) <= kReplayBytes) {
        kept_.insert(kept_.end(), buffer, buffer + got);
      } else {
        overflowed_ = true;
      }
    }
    if (got > 0) at_ += static_cast<std::size_t>(got);
    return got;
  }

  bool Rewind(std::uint64_t offset) override {
    if (overflowed_ || offset > kept_.size()) return false;
    at_ = static_cast<std::size_t>(offset);
    return true;
  }

 private:
  ByteSource& member_;
  std::vector<char> kept_;
  std::size_t at_ = 0;  // bytes given from the member's start
  bool overflowed_ = false;
};

std::string_view BareName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool MatchesAPattern(const SearchRequest& request, std::string_view name) {
  const std::int32_t patterns = std::min(request.patternCount, kMaxFilePatterns);
  for (std::int32_t p = 0; p < patterns; ++p) {
    if (WildcardMatch(request.filePatterns[p], name)) return true;
  }
  return false;
}

}  // namespace

bool OpensAsArchive(const SearchRequest& request, std::string_view name) {
  return request.searchArchives && PackKindOfName(name) != PackKind::kNone;
}

ArchiveSearch::ArchiveSearch(const SearchRequest& request, const StopFlag& stop,
                             RegexBinding& regex, std::size_t blockBytes,
                             const ExpansionLimit& limit, CommitStage& commit,
                             SearchResults& results)
    : request_(request),
      stop_(stop),
      commit_(commit),
      results_(results),
      searcher_(request, stop, regex, blockBytes),
      reader_(limit) {
  if (commit.TakesLines()) lines_.emplace(request);
}

void ArchiveSearch::Search(const FileToSearch& archive) {
  if (commit_.Ended() || stop_.load() != 0 || archive.folder->fd < 0) return;
  const PackKind kind = PackKindOfName(archive.name);
  int fd = openat(archive.folder->fd, archive.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  // Regular files only, and none on a pseudo file system that a link leads to.
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      ((archive.attributes & kAttrLink) && IsOnPseudoFileSystem(fd))) {
    close(fd);
    return;
  }
  FindRecord record;
  RecordOpenedFile(archive.folder->fd, archive.name, archive.attributes, fd, opened, record);
  const std::string& folder = archive.folder->path;
  const std::string archivePath =
      folder.empty() ? std::string() : FullPath(folder + "/" + archive.name);
  // Without the folder's path a member could not be named, nor told apart
  // from a file on disk.
  if (archivePath.empty()) {
    close(fd);
    return;
  }
  if (!reader_.Open(fd, kind)) {
    ++results_.unreadableMembers;
    close(fd);
    return;
  }
  MemberInfo member;
  while (!commit_.Ended() && stop_.load() == 0) {
    ArchiveReader::Next next = reader_.NextMember(member);
    if (next == ArchiveReader::Next::kBroken) ++results_.unreadableMembers;
    if (next != ArchiveReader::Next::kMember) break;
    if (!Wanted(kind, archive, member)) continue;
    if (member.encrypted) {
      ++results_.unreadableMembers;
      continue;
    }
    SearchMember(archive, archivePath, record, member);
  }
  reader_.Close();
  close(fd);
}

// Files only, named as the masks and exclusions take them: a member by its
// bare name; a compressed file by its own name or the one inside.
bool ArchiveSearch::Wanted(PackKind kind, const FileToSearch& archive,
                           const MemberInfo& member) const {
  if (!member.regular) return false;
  if (kind == PackKind::kCompressed) {
    std::string_view inside = NameInside(archive.name);
    if (IsExcludedName(request_, inside)) return false;
    return MatchesAPattern(request_, archive.name) || MatchesAPattern(request_, inside);
  }
  std::string_view bare = BareName(member.name);
  if (bare.empty() || IsExcludedName(request_, bare)) return false;
  return MatchesAPattern(request_, bare);
}

void ArchiveSearch::SearchMember(const FileToSearch& archive, const std::string& archivePath,
                                 const FindRecord& archiveRecord, const MemberInfo& member) {
  FileToSearch file{
      archive.folder, archive.name, archive.attributes, {archivePath, member.name, member.index}};
  if (!member.name.empty()) file.name += "/" + member.name;
  // The archive's identity, so that the replace and a copy can tell it changed.
  FindRecord record = archiveRecord;
  record.name = file.name;
  record.size = member.size;
  record.writeTime = {member.writeTime, 0};
  if (!commit_.BeginFile(file)) return;
  if (lines_) lines_->StartFile(file);
  MemberStream stream(reader_);
  FileSearchEnd end;
  searcher_.SearchStream(stream, file, record, *this, stop_, end);
  commit_.EndFile(end);
  CountEnd(reader_.End());
}

void ArchiveSearch::CountEnd(MemberEnd end) {
  if (end == MemberEnd::kUnreadable) ++results_.unreadableMembers;
  if (end == MemberEnd::kOversized) ++results_.oversizedMembers;
}

bool ArchiveSearch::OnFoundHit(const FoundHit& hit, const FindRecord& record) {
  if (!lines_) return commit_.CommitHit(hit, record);
  FoundHit withLine = hit;
  withLine.line = lines_->Line(hit, withLine.hit);
  return commit_.CommitHit(withLine, record);
}

}  // namespace talve
