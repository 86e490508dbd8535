// What the replace journal knows of one run, and the byte form of its log:
// framed records appended one by one, each with a check, so that a record cut
// short by a crash is recognised and everything before it still reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "find_record.h"
#include "sha256.h"

namespace talve {

// A file as the file system tells files apart.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Why the old text of a rewritten file is not in the journal.
enum class NotKeptReason : std::uint8_t {
  kNone = 0,
  kNoRoom = 1,      // the journal's file system is full
  kOverBudget = 2,  // it would take the journal past its size limit
  kError = 3,       // anything else; `error` holds errno where one is known
  kNoJournal = 4,   // the journal folder cannot be used at all
};

// One rewritten file.
struct JournalEntry {
  std::uint32_t index = 0;  // order within the run, from 1
  std::string path;         // the full path the replace was given (raw bytes)
  bool kept = false;        // the old text is in the journal
  NotKeptReason reason = NotKeptReason::kNone;
  std::int32_t error = 0;
  // The old file: its text under `keptName` in the run's folder, as the old
  // inode itself (a hard link) or, on another file system, as a copy.
  std::string keptName;
  bool copied = false;
  std::uint64_t oldSize = 0;
  FileIdentity oldFile;
  std::uint32_t oldMode = 0, oldOwner = 0, oldGroup = 0;
  FileTime oldWriteTime, oldAccessTime, oldChangeTime;
  // The old text's SHA-256, as kept; unknown in the records of older
  // releases, whose old texts cannot be checked and are not put back.
  Sha256Digest oldDigest{};
  bool oldDigestKnown = false;
  // The new text as the rename put it in place.
  Sha256Digest newDigest{};
  FileIdentity newFile;
  std::uint64_t newSize = 0;
  // From later records.
  bool withdrawn = false;  // the rename never happened
  bool restored = false;   // an undo put the old text back, as `restoredFile`
  FileIdentity restoredFile;
};

struct JournalRun {
  std::string name;  // its folder's name, "run-00000001"; names sort by age
  std::uint32_t sequence = 0;
  bool readable = false;                // the start record could be read
  bool active = false;                  // a replace or an undo holds it right now
  FileTime time;                        // when the replace started
  std::string searchText, replacement;  // code-page bytes
  // The folder the search started in (raw bytes); empty in runs recorded
  // before it was kept.
  std::string folder;
  std::vector<JournalEntry> entries;
  bool ended = false;   // the replace reached its end, or a repair closed the run
  bool undone = false;  // an undo ran to its end

  // Bytes of old text the run keeps.
  std::uint64_t KeptBytes() const;
  // Files whose old text can be put back: kept, renamed over, and with the
  // old text's SHA-256 to check it by.
  int UndoableCount() const;
  JournalEntry* Entry(std::uint32_t index);
};

// The records. Each takes `run` as its reader leaves it and says what changes.
std::string StartRecord(const JournalRun& run);
std::string EntryRecord(const JournalEntry& entry);  // kept or not kept
std::string WithdrawnRecord(std::uint32_t index);
std::string RestoredRecord(std::uint32_t index, const FileIdentity& file);
std::string EndedRecord();
std::string UndoneRecord();

// Reads a log into `run` (name and sequence are left alone). Returns the
// length of the part that reads; anything after it is a record cut short.
std::size_t ParseRunLog(std::string_view bytes, JournalRun& run);

// The largest log that is read. A run rewrites at most 512 files and writes
// for each a few records (kept, withdrawn, restored) of a path and some
// hundred bytes: under 10 MiB for all 20 runs the journal keeps even at paths
// of 4 KiB. A log beyond this was not written by a replace.
inline constexpr std::uint64_t kMaxRunLogBytes = std::uint64_t{64} << 20;

// The same from the open log `fd`, read from offset 0 record by record, so
// that no more than one record (at most about 1 MiB) is in memory at once;
// nothing past kMaxRunLogBytes is read.
std::size_t ReadRunLog(int fd, JournalRun& run);

}  // namespace talve
