#include "member_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

namespace talve {
namespace {

// What libarchive asks of the file at a time.
constexpr std::size_t kReadBlockBytes = 64 * 1024;
// A header that fails again and again is taken for a damaged archive.
constexpr int kMaxHeaderRetries = 8;

std::string CleanName(const char* stored) {
  std::string_view name = stored ? stored : "";
  while (true) {
    if (name.starts_with("./")) {
      name.remove_prefix(2);
    } else if (name.starts_with("/")) {
      name.remove_prefix(1);
    } else {
      break;
    }
  }
  return std::string(name);
}

}  // namespace

ArchiveReader::ArchiveReader(ExpansionLimit limit) : limit_(limit) {}

ArchiveReader::~ArchiveReader() { Close(); }

bool ArchiveReader::Open(int fd, PackKind kind) {
  Close();
  if (fd < 0 || kind == PackKind::kNone) return false;
  archive_ = archive_read_new();
  if (!archive_) return false;
  kind_ = kind;
  // The compressions and formats named by archive_names.h, each read by the
  // library itself: "all" would also start outside programs for some
  // compressions, and read an mtree listing's files from disk.
  archive_read_support_filter_gzip(archive_);
  archive_read_support_filter_bzip2(archive_);
  archive_read_support_filter_xz(archive_);
  archive_read_support_filter_lzma(archive_);
  archive_read_support_filter_zstd(archive_);
  archive_read_support_filter_lz4(archive_);
  archive_read_support_filter_compress(archive_);
  if (kind == PackKind::kCompressed) {
    // One stream, whatever its text looks like.
    archive_read_support_format_raw(archive_);
  } else {
    archive_read_support_format_tar(archive_);
    archive_read_support_format_zip(archive_);
    archive_read_support_format_7zip(archive_);
    archive_read_support_format_cpio(archive_);
    archive_read_support_format_ar(archive_);
    archive_read_support_format_empty(archive_);
  }
  if (archive_read_open_fd(archive_, fd, kReadBlockBytes) != ARCHIVE_OK) {
    Close();
    return false;
  }
  return true;
}

ArchiveReader::Next ArchiveReader::NextMember(MemberInfo& member) {
  if (!archive_ || broken_) return Next::kEnd;
  struct archive_entry* entry = nullptr;
  int status = ARCHIVE_RETRY;
  for (int tries = 0; status == ARCHIVE_RETRY && tries < kMaxHeaderRetries; ++tries) {
    status = archive_read_next_header(archive_, &entry);
  }
  if (status == ARCHIVE_EOF) return Next::kEnd;
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
    // A damaged header leaves nowhere sure to go on from.
    broken_ = true;
    return Next::kBroken;
  }
  member = MemberInfo{};
  member.index = nextIndex_++;
  if (kind_ != PackKind::kCompressed) member.name = CleanName(archive_entry_pathname(entry));
  member.regular = kind_ == PackKind::kCompressed || archive_entry_filetype(entry) == AE_IFREG;
  member.encrypted = archive_entry_is_data_encrypted(entry) != 0;
  member.size = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                    ? static_cast<std::uint64_t>(archive_entry_size(entry))
                    : 0;
  member.writeTime = archive_entry_mtime(entry);
  memberBytes_ = 0;
  rawAtStart_ = archive_filter_bytes(archive_, -1);
  end_ = member.encrypted ? MemberEnd::kUnreadable : MemberEnd::kReading;
  return Next::kMember;
}

bool ArchiveReader::OverLimit() const {
  if (memberBytes_ <= limit_.minBytes) return false;
  if (limit_.ratio == 0) return true;
  std::int64_t raw = archive_filter_bytes(archive_, -1) - rawAtStart_;
  auto compressed = static_cast<std::uint64_t>(std::max<std::int64_t>(raw, 1));
  return memberBytes_ / limit_.ratio > compressed;
}

ssize_t ArchiveReader::Read(char* buffer, std::size_t size) {
  if (!archive_ || end_ == MemberEnd::kComplete) return 0;
  if (end_ != MemberEnd::kReading) return -1;
  la_ssize_t got = archive_read_data(archive_, buffer, size);
  if (got < 0) {
    end_ = MemberEnd::kUnreadable;
    if (got == ARCHIVE_FATAL) broken_ = true;
    return -1;
  }
  if (got == 0) {
    end_ = MemberEnd::kComplete;
    return 0;
  }
  memberBytes_ += static_cast<std::uint64_t>(got);
  if (OverLimit()) {
    end_ = MemberEnd::kOversized;
    return -1;
  }
  return got;
}

void ArchiveReader::Close() {
  if (archive_) archive_read_free(archive_);
  archive_ = nullptr;
  kind_ = PackKind::kNone;
  nextIndex_ = 0;
  broken_ = false;
  end_ = MemberEnd::kComplete;
}

}  // namespace talve
