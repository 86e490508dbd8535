// The files a search found, in the order it found them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "file_encoding.h"
#include "find_record.h"

namespace talve {

// Where a found file lies when it is no file of its own on disk.
struct PackedMember {
  // The compressed file or archive's full path; empty for a plain file.
  std::string archive;
  // The member's path inside an archive; empty for a compressed single file.
  std::string name;
  std::uint32_t index = 0;  // its entry's place in the archive, from 0
  bool Packed() const { return !archive.empty(); }
};

struct FoundFile {
  std::string path;       // full path, never cut
  FindRecord findRecord;  // as listed when the first hit was found
  // The encoding the walk read it in: set at its first hit and again at its
  // end (a file that begins in ASCII may turn out Shift_JIS later), while the
  // dialog may show it; the replace reads the file in it.
  std::atomic<FileEncoding> encoding{FileEncoding::System};
  // Set for a member of an archive or the text of a compressed file: `path`
  // is then the archive's path and the member's name, no file on disk.
  PackedMember member = {};
};

// A table of found files that grows as the walk enters them, in chunks that
// never move: the walk's committing thread writes entry n (reaching it makes
// it), and any thread may read the entries below the count the walk has
// published, while the walk goes on. How many files a walk may enter is the
// walk's rule, not the table's. An entry is kept for the next search, which
// writes it again.
class FoundFiles {
 public:
  FoundFiles() = default;
  ~FoundFiles();
  FoundFiles(const FoundFiles&) = delete;
  FoundFiles& operator=(const FoundFiles&) = delete;

  FoundFile& operator[](std::size_t index);
  const FoundFile& operator[](std::size_t index) const;

 private:
  // Chunk k holds kFirstChunk << k entries, so 40 chunks reach further than
  // any index can.
  static constexpr std::size_t kFirstChunk = 64;
  static constexpr std::size_t kChunks = 40;
  std::array<std::atomic<FoundFile*>, kChunks> chunks_{};
};

}  // namespace talve
