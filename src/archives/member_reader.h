// The members of a compressed file or an archive, read in order as byte
// streams through libarchive: nothing is written to disk, and a member is
// read block by block, never held whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive_names.h"
#include "file_readers.h"

struct archive;

namespace talve {

// How far a member may expand before it is taken for a decompression bomb
// and ended: past `minBytes` of text and past `ratio` times the compressed
// bytes read for it (ratio 0: past `minBytes` alone).
struct ExpansionLimit {
  std::uint64_t minBytes = std::uint64_t{1} << 30;
  std::uint64_t ratio = 250;
};

struct MemberInfo {
  // The path inside the archive, without a leading "./" or "/"; empty for a
  // compressed single file, whose one member is its text.
  std::string name;
  std::uint32_t index = 0;  // the entry's place in the archive, from 0, folders counted
  bool regular = false;     // a file with data (folders, links and devices have none)
  bool encrypted = false;
  std::uint64_t size = 0;      // as the entry tells; 0 when it does not
  std::int64_t writeTime = 0;  // seconds
};

// Why a member's bytes ended.
enum class MemberEnd {
  kReading,  // not yet
  kComplete,
  kUnreadable,  // damaged, encrypted, or in a way the library cannot read
  kOversized,   // expanded beyond the limit
};

class ArchiveReader : public ByteSource {
 public:
  explicit ArchiveReader(ExpansionLimit limit = {});
  ~ArchiveReader() override;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Starts reading `fd` (borrowed: it must stay open until Close) as `kind`
  // says: a compressed file as its one stream, an archive as its members.
  // False when the library does not recognise it.
  bool Open(int fd, PackKind kind);

  enum class Next { kMember, kEnd, kBroken };
  // Moves to the next member; kBroken when the archive cannot be read on
  // (damaged): the members before it stay valid.
  Next NextMember(MemberInfo& member);
  // The current member's bytes: up to `size`, 0 at its end, -1 once it
  // cannot be read on (End() tells why).
  ssize_t Read(char* buffer, std::size_t size) override;
  MemberEnd End() const { return end_; }
  void Close();

 private:
  bool OverLimit() const;

  const ExpansionLimit limit_;
  struct archive* archive_ = nullptr;
  PackKind kind_ = PackKind::kNone;
  std::uint32_t nextIndex_ = 0;
  bool broken_ = false;
  MemberEnd end_ = MemberEnd::kComplete;
  std::uint64_t memberBytes_ = 0;  // given out of the current member
  std::int64_t rawAtStart_ = 0;    // compressed bytes read before the member began
};

}  // namespace talve
