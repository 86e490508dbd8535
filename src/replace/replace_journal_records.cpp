/*
 * Turns what happens in a replace run into framed log records and replays such a log back into a
 * JournalRun. The record functions build a body with Writer, which adds the length and a check
 * taken from the body's SHA-256. On the way back, ParseRunLog and ReadRunLog hand one frame at a
 * time to TakeRecord, which verifies it and lets Apply decode it with Reader and change the run.
 * State builds up in log order: a start record has to come first, and entries must precede the
 * records that refer to them. Reading stops at the first frame that fails.
 */
#include "replace_journal_records.h"

#include <cstring>

#include "write_all.h"

namespace talve {
namespace {

constexpr std::uint32_t kFormatVersion = 1;
// Only the first 8 bytes of the SHA-256 are stored, so a frame is its body plus 12 bytes: 4 for
// the length and 8 for the check.
constexpr std::size_t kCheckBytes = 8;
constexpr std::size_t kMaxBodyBytes = 1u << 20;  // a path of any length still fits

// These values are the first body byte on disk, so renumbering them would change the meaning of
// existing logs.
enum class RecordKind : std::uint8_t {
  kStart = 1,
  kKept = 2,
  kNotKept = 3,
  kWithdrawn = 4,
  kRestored = 5,
  kEnded = 6,
  kUndone = 7,
};

class Writer {
 public:
  explicit Writer(RecordKind kind) { body_ += static_cast<char>(kind); }
  // Writes the lowest byte first, whatever the machine's byte order: Number(258, 4) appends 02 01
  // 00 00. Bytes of the value above the given width are dropped.
  Writer& Number(std::uint64_t value, int bytes = 8) {
    for (int n = 0; n < bytes; ++n) body_ += static_cast<char>(value >> (8 * n));
    return *this;
  }
  // The length prefix lets the text hold any byte, zero included, without a terminator.
  Writer& Text(std::string_view text) {
    Number(text.size(), 4);
    body_ += text;
    return *this;
  }
  Writer& Time(const FileTime& time) {
    return Number(static_cast<std::uint64_t>(time.seconds))
        .Number(static_cast<std::uint64_t>(time.nanoseconds));
  }
  Writer& Identity(const FileIdentity& file) { return Number(file.device).Number(file.inode); }
  // The framed record: length, body, check.
  std::string Record() const {
    // An ended record, whose body is the kind byte alone, comes out as 01 00 00 00, then 06, then
    // 8 check bytes: 13 in all.
    std::string record;
    for (int n = 0; n < 4; ++n) record += static_cast<char>(body_.size() >> (8 * n));
    record += body_;
    Sha256Digest check = Sha256Of(body_);
    record.append(reinterpret_cast<const char*>(check.data()), kCheckBytes);
    return record;
  }

 private:
  std::string body_;
};

// Decodes what Writer wrote, in the same order and widths. A failed read is remembered, so a
// caller can read a whole series of fields and test Ok() once at the end. It only views the body,
// which must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view body) : rest_(body) {}
  bool Ok() const { return ok_; }
  std::uint64_t Number(int bytes = 8) {
    if (rest_.size() < static_cast<std::size_t>(bytes)) return Fail();
    std::uint64_t value = 0;
    for (int n = 0; n < bytes; ++n) {
      // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
      // higher bytes.
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(rest_[n])) << (8 * n);
    }
    rest_.remove_prefix(static_cast<std::size_t>(bytes));
    return value;
  }
  std::string Text() {
    std::uint64_t size = Number(4);
    if (!ok_ || rest_.size() < size) {
      Fail();
      return {};
    }
    std::string text(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return text;
  }
  FileTime Time() {
    FileTime time;
    time.seconds = static_cast<std::int64_t>(Number());
    time.nanoseconds = static_cast<std::int64_t>(Number());
    return time;
  }
  FileIdentity Identity() {
    FileIdentity file;
    file.device = Number();
    file.inode = Number();
    return file;
  }
  std::size_t Remaining() const { return rest_.size(); }
  void Bytes(void* out, std::size_t size) {
    if (rest_.size() < size) return static_cast<void>(Fail());
    std::memcpy(out, rest_.data(), size);
    rest_.remove_prefix(size);
  }

 private:
  std::uint64_t Fail() {
    ok_ = false;
    // With nothing left, the reads that follow fail too instead of picking up bytes at the wrong
    // position.
    rest_ = {};
    return 0;
  }
  std::string_view rest_;
  bool ok_ = true;
};

// The order and widths here must match EntryRecord exactly, as the fields carry no tags. A short
// body still gives an entry, so the caller has to check Ok() before using it.
JournalEntry ReadEntry(Reader& in, bool kept) {
  JournalEntry entry;
  entry.index = static_cast<std::uint32_t>(in.Number(4));
  entry.path = in.Text();
  entry.kept = kept;
  if (!kept) {
    entry.reason = static_cast<NotKeptReason>(in.Number(1));
    entry.error = static_cast<std::int32_t>(in.Number(4));
    return entry;
  }
  entry.keptName = in.Text();
  entry.copied = in.Number(1) != 0;
  entry.oldSize = in.Number();
  entry.oldFile = in.Identity();
  entry.oldMode = static_cast<std::uint32_t>(in.Number(4));
  entry.oldOwner = static_cast<std::uint32_t>(in.Number(4));
  entry.oldGroup = static_cast<std::uint32_t>(in.Number(4));
  entry.oldWriteTime = in.Time();
  entry.oldAccessTime = in.Time();
  entry.oldChangeTime = in.Time();
  in.Bytes(entry.newDigest.data(), entry.newDigest.size());
  entry.newFile = in.Identity();
  entry.newSize = in.Number();
  // Appended last, so that older releases still read the record.
  if (in.Remaining() >= entry.oldDigest.size()) {
    in.Bytes(entry.oldDigest.data(), entry.oldDigest.size());
    entry.oldDigestKnown = true;
  }
  return entry;
}

// Applies one record's body; false for one that makes no sense here.
bool Apply(std::string_view body, JournalRun& run) {
  if (body.empty()) return false;
  auto kind = static_cast<RecordKind>(body[0]);
  Reader in(body.substr(1));
  // Until a start record has been read in full, no other kind is accepted.
  if (kind != RecordKind::kStart && !run.readable) return false;
  switch (kind) {
    case RecordKind::kStart:
      // A second start record is refused as well, so it cannot overwrite the run already read.
      if (run.readable || in.Number(4) != kFormatVersion) return false;
      run.time = in.Time();
      run.searchText = in.Text();
      run.replacement = in.Text();
      // Appended last, so that older releases still read the record.
      if (in.Remaining() > 0) run.folder = in.Text();
      run.readable = in.Ok();
      return run.readable;
    case RecordKind::kKept:
    case RecordKind::kNotKept: {
      JournalEntry entry = ReadEntry(in, kind == RecordKind::kKept);
      // Checked before the entry is added, so a body that ends early leaves no half-filled entry
      // in the run.
      if (!in.Ok()) return false;
      run.entries.push_back(std::move(entry));
      return true;
    }
    case RecordKind::kWithdrawn:
    case RecordKind::kRestored: {
      auto index = static_cast<std::uint32_t>(in.Number(4));
      FileIdentity file = kind == RecordKind::kRestored ? in.Identity() : FileIdentity{};
      JournalEntry* entry = run.Entry(index);
      // The index must belong to an entry read earlier; otherwise the record is refused and
      // reading ends there.
      if (!in.Ok() || !entry) return false;
      if (kind == RecordKind::kWithdrawn) entry->withdrawn = true;
      if (kind == RecordKind::kRestored) {
        entry->restored = true;
        entry->restoredFile = file;
      }
      return true;
    }
    case RecordKind::kEnded:
      run.ended = true;
      return true;
    case RecordKind::kUndone:
      run.undone = true;
      return true;
  }
  // Reached for a kind byte that matches none of the enumerators.
  return false;
}

std::uint64_t LengthAt(std::string_view bytes) {
  std::uint64_t length = 0;
  for (int n = 0; n < 4; ++n) {
    length |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[n])) << (8 * n);
  }
  return length;
}

// The size of the framed record at the start of `bytes` once applied to
// `run`; 0 when none reads there.
std::size_t TakeRecord(std::string_view bytes, JournalRun& run) {
  if (bytes.size() < 4) return 0;
  std::uint64_t length = LengthAt(bytes);
  // The size is at least 4 here, so the subtraction cannot wrap. For a 13-byte ended record, 13 -
  // 4 = 9 just covers 1 body byte and 8 check bytes. Refusing length 0 also stops at a tail filled
  // with zeros.
  if (length == 0 || length > kMaxBodyBytes || bytes.size() - 4 < length + kCheckBytes) return 0;
  std::string_view body = bytes.substr(4, length);
  Sha256Digest check = Sha256Of(body);
  // Compared before Apply, so that a damaged body never changes the run.
  if (std::memcmp(check.data(), bytes.data() + 4 + length, kCheckBytes) != 0) return 0;
  if (!Apply(body, run)) return 0;
  return 4 + length + kCheckBytes;
}

// Reads all `size` bytes at `offset`: false at the end, or on a read error.
bool ReadWhole(int fd, char* into, std::size_t size, std::uint64_t offset) {
  return ReadUpTo(fd, into, size, static_cast<std::int64_t>(offset)) == static_cast<ssize_t>(size);
}

}  // namespace

std::uint64_t JournalRun::KeptBytes() const {
  std::uint64_t bytes = 0;
  for (const JournalEntry& entry : entries) {
    // Linked and copied old texts count alike, and a restored entry still counts.
    if (entry.kept && !entry.withdrawn) bytes += entry.oldSize;
  }
  return bytes;
}

int JournalRun::UndoableCount() const {
  int count = 0;
  for (const JournalEntry& entry : entries) {
    count += entry.kept && !entry.withdrawn && entry.oldDigestKnown;
  }
  return count;
}

JournalEntry* JournalRun::Entry(std::uint32_t index) {
  // The pointer returned goes into `entries`, so adding an entry may invalidate it.
  for (JournalEntry& entry : entries) {
    if (entry.index == index) return &entry;
  }
  return nullptr;
}

std::string StartRecord(const JournalRun& run) {
  return Writer(RecordKind::kStart)
      .Number(kFormatVersion, 4)
      .Time(run.time)
      .Text(run.searchText)
      .Text(run.replacement)
      .Text(run.folder)
      .Record();
}

std::string EntryRecord(const JournalEntry& entry) {
  Writer out(entry.kept ? RecordKind::kKept : RecordKind::kNotKept);
  out.Number(entry.index, 4).Text(entry.path);
  if (!entry.kept) {
    return out.Number(static_cast<std::uint8_t>(entry.reason), 1)
        .Number(static_cast<std::uint32_t>(entry.error), 4)
        .Record();
  }
  out.Text(entry.keptName)
      .Number(entry.copied ? 1 : 0, 1)
      .Number(entry.oldSize)
      .Identity(entry.oldFile)
      .Number(entry.oldMode, 4)
      .Number(entry.oldOwner, 4)
      .Number(entry.oldGroup, 4)
      .Time(entry.oldWriteTime)
      .Time(entry.oldAccessTime)
      .Time(entry.oldChangeTime);
  // Written without a length, because Reader::Bytes takes exactly the digest's size.
  for (std::uint8_t byte : entry.newDigest) out.Number(byte, 1);
  out.Identity(entry.newFile).Number(entry.newSize);
  if (entry.oldDigestKnown) {
    for (std::uint8_t byte : entry.oldDigest) out.Number(byte, 1);
  }
  return out.Record();
}

std::string WithdrawnRecord(std::uint32_t index) {
  return Writer(RecordKind::kWithdrawn).Number(index, 4).Record();
}

std::string RestoredRecord(std::uint32_t index, const FileIdentity& file) {
  return Writer(RecordKind::kRestored).Number(index, 4).Identity(file).Record();
}

std::string EndedRecord() { return Writer(RecordKind::kEnded).Record(); }

std::string UndoneRecord() { return Writer(RecordKind::kUndone).Record(); }

std::size_t ParseRunLog(std::string_view bytes, JournalRun& run) {
  // Counts whole applied records only: after a 60-byte record and 5 stray bytes the result is 60.
  std::size_t offset = 0;
  while (std::size_t taken = TakeRecord(bytes.substr(offset), run)) offset += taken;
  return offset;
}

std::size_t ReadRunLog(int fd, JournalRun& run) {
  std::string record;
  std::uint64_t offset = 0;
  while (offset < kMaxRunLogBytes) {
    char head[4];
    if (!ReadWhole(fd, head, sizeof head, offset)) break;
    std::uint64_t length = LengthAt(std::string_view(head, sizeof head));
    // The length is not yet verified, so it is bounded before it decides how much memory to
    // allocate.
    if (length == 0 || length > kMaxBodyBytes) break;
    record.resize(static_cast<std::size_t>(4 + length + kCheckBytes));
    // Reads from the same offset again, head included, because TakeRecord expects the complete
    // frame in one piece.
    if (!ReadWhole(fd, record.data(), record.size(), offset)) break;
    std::size_t taken = TakeRecord(record, run);
    if (taken == 0) break;
    offset += taken;
  }
  // JournalRunLog::Resume cuts the log to this length, so it must end exactly after the last
  // record applied.
  return static_cast<std::size_t>(offset);
}

}  // namespace talve
