/*
 * Binds a regular expression library loaded at run time and talks to it through a fixed-size byte
 * record whose fields are written and read by offset. RegexBinding loads the library, looks up its
 * functions and forwards calls to a record of its own; RegexRecord does the compiling and
 * matching. Open comes first, then Compile, then the match calls, whose answers are read back from
 * the same record. NewRecord gives a caller a separate record with its own bytes, set up with an
 * expression and the current fuzzy setting. Where the library lacks an optional function, the
 * methods fall back or report that they cannot answer.
 */
#include "regex_binding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codepage.h"

namespace talve {
namespace {

static_assert(std::endian::native == std::endian::little, "the match record is little-endian");

// Copies bytes because an offset need not be aligned for T. The width written is that of T, so
// callers spell the type out rather than let the argument decide it.
template <typename T>
void WriteField(unsigned char* record, std::size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}

template <typename T>
T ReadField(const unsigned char* record, std::size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// Runs inside the library, on the matching thread.
std::int32_t StopFlagIsSet(void* flag) {
  // Relaxed is enough: only the flag's own value is used, and no other data is read on the
  // strength of it.
  return static_cast<const std::atomic<std::int32_t>*>(flag)->load(std::memory_order_relaxed);
}

// The library's status values (its header's JreMatchStatus).
constexpr std::int32_t kStatusDecided = 0;
constexpr std::int32_t kStatusUndecided = 1;
constexpr std::int32_t kStatusAbandoned = 2;

}  // namespace

// The size goes in before open is called, so the library finds it in the record. A record that
// failed to open is not closed by the destructor.
RegexRecord::RegexRecord(const RegexEntryPoints& entries) : entries_(entries) {
  WriteField<std::uint32_t>(bytes_, kRecordSizeOffset, kMatchRecordSize);
  if (entries_.open(bytes_) != 0) isOpen_ = 1;
}

RegexRecord::~RegexRecord() {
  if (isOpen_ == 1) entries_.close(bytes_);
}

// Returns 0 for failure. A null or empty pattern is turned down without asking the library.
int RegexRecord::Compile(const char* pattern, CodePageKind codePage) {
  if (isOpen_ != 1 || pattern == nullptr || pattern[0] == '\0') return 0;
  // The library cannot see the text's code page; tell it before each compile.
  if (entries_.setCodePage) {
    entries_.setCodePage(bytes_, CodePageIconvName(codePage));
  } else if (codePage != CurrentCodePage()) {
    return 0;  // an older library compiles for the system's code page only
  }
  return entries_.compile(bytes_, pattern);
}

// The start goes in and the position comes out through the record. An empty line gives no match
// without a call, even if the expression could match empty text.
std::optional<std::int32_t> RegexRecord::Match(const char* line, std::int32_t start) {
  if (isOpen_ != 1 || line == nullptr || line[0] == '\0') return std::nullopt;
  WriteField<std::int32_t>(bytes_, kStartPositionOffset, start);
  if (entries_.getMatchInfo(bytes_, line) == 0) return std::nullopt;
  return ReadField<std::int32_t>(bytes_, kMatchPositionOffset);
}

// Takes a length, so the piece needs no NUL at its end. An empty result means no match, which is
// kept apart from a line left undecided or a match that was stopped.
RegexMatch RegexRecord::MatchPiece(const char* line, std::size_t length, std::int32_t start) {
  if (isOpen_ != 1 || line == nullptr || length == 0) return {};
  WriteField<std::int32_t>(bytes_, kStartPositionOffset, start);
  if (!entries_.getMatchInfoBytes) {
    // An older library: no status or length to read, and the line ends at
    // its first NUL.
    lineCopy_.assign(line, length);
    // The copy supplies the terminating NUL that a piece of a longer text may lack.
    if (entries_.getMatchInfo(bytes_, lineCopy_.c_str()) == 0) return {};
    return {RegexOutcome::Match, ReadField<std::int32_t>(bytes_, kMatchPositionOffset)};
  }
  // The library takes a 32-bit length. A longer piece is reported as undecided, so that it is not
  // mistaken for one without a match.
  if (length > static_cast<std::size_t>(INT32_MAX)) return {RegexOutcome::Undecided};
  std::int32_t found = entries_.getMatchInfoBytes(bytes_, line, static_cast<std::int32_t>(length));
  if (found != 0) {
    return {RegexOutcome::Match, ReadField<std::int32_t>(bytes_, kMatchPositionOffset),
            ReadField<std::int32_t>(bytes_, kMatchLengthOffset)};
  }
  // A return of 0 alone does not say that the line has no match; the status tells why nothing was
  // found.
  switch (ReadField<std::int32_t>(bytes_, kMatchStatusOffset)) {
    case kStatusDecided:
      return {};
    case kStatusAbandoned:
      return {RegexOutcome::Stopped};
    default:  // undecided, or refused: either way the line has no answer
      return {RegexOutcome::Undecided};
  }
}

// Searches many lines in one call. The position returned is an offset in the block: the library's
// for a candidate or an undecided stretch, otherwise the caller's own start. With length 100 and
// start 100 the answer is NoLine at 100, without a call.
LinesMatch RegexRecord::MatchLines(const char* block, std::size_t length, std::size_t start) {
  if (isOpen_ != 1 || block == nullptr || start >= length) return {LinesOutcome::NoLine, start};
  if (!entries_.searchLines || length > static_cast<std::size_t>(INT32_MAX)) {
    return {LinesOutcome::AskEachLine, start};
  }
  WriteField<std::int32_t>(bytes_, kStartPositionOffset, static_cast<std::int32_t>(start));
  // A negative position becomes 0; cast directly, -1 would turn into a huge offset.
  auto position = [this] {
    return static_cast<std::size_t>(
        std::max(ReadField<std::int32_t>(bytes_, kMatchPositionOffset), 0));
  };
  if (entries_.searchLines(bytes_, block, static_cast<std::int32_t>(length)) != 0) {
    return {LinesOutcome::Candidate, position()};
  }
  switch (ReadField<std::int32_t>(bytes_, kMatchStatusOffset)) {
    case kStatusDecided:
      return {LinesOutcome::NoLine, start};
    case kStatusUndecided:
      return {LinesOutcome::AskEachLine, position()};
    case kStatusAbandoned:
      return {LinesOutcome::Stopped, start};
    default:  // refused: this expression is matched line by line
      return {LinesOutcome::AskEachLine, start};
  }
}

// A null flag removes the check. The library is handed the flag's address, so the flag must
// outlive the matches that may poll it. The const_cast only fits the callback's signature:
// StopFlagIsSet just loads the value.
void RegexRecord::WatchStopFlag(const std::atomic<std::int32_t>* flag) {
  if (isOpen_ != 1 || !entries_.setAbortCheck) return;
  entries_.setAbortCheck(bytes_, flag ? &StopFlagIsSet : nullptr,
                         const_cast<std::atomic<std::int32_t>*>(flag));
}

void RegexRecord::SetFuzzy(std::int16_t fuzzy) {
  WriteField<std::int16_t>(bytes_, kFuzzyOffset, fuzzy);
}

bool RegexRecord::HasGroups() const {
  return entries_.groupCount && entries_.groupSpans && entries_.groupNumber;
}

// -1 means that groups cannot be asked for, as opposed to 0 for an expression without any.
int RegexRecord::GroupCount() {
  if (isOpen_ != 1 || !HasGroups()) return -1;
  return entries_.groupCount(bytes_);
}

// Fetches one span more than the group count, two words each. With a count of 2, three spans fill
// six words, and group 1 takes words 2 and 3. On false, `spans` is left as it was.
bool RegexRecord::GroupSpans(std::vector<GroupSpan>& spans) {
  int count = GroupCount();
  if (count < 0) return false;
  const auto groups = static_cast<std::size_t>(count) + 1;
  spanWords_.resize(2 * groups);
  if (entries_.groupSpans(bytes_, spanWords_.data(), count + 1) != count + 1) return false;
  spans.resize(groups);
  for (std::size_t group = 0; group < groups; ++group) {
    spans[group] = {spanWords_[2 * group], spanWords_[2 * group + 1]};
  }
  return true;
}

int RegexRecord::GroupNumber(std::string_view name) {
  if (isOpen_ != 1 || !HasGroups() || name.size() > static_cast<std::size_t>(INT32_MAX)) return 0;
  return entries_.groupNumber(bytes_, name.data(), static_cast<std::int32_t>(name.size()));
}

std::int16_t RegexRecord::Fuzzy() const { return ReadField<std::int16_t>(bytes_, kFuzzyOffset); }

std::atomic<std::int32_t> RegexBinding::useCount_{0};

RegexBinding::RegexBinding() { ++useCount_; }

RegexBinding::~RegexBinding() {
  record_.reset();  // closed while the library is still loaded
  // Each binding holds its own reference to the library; the system counts
  // them, so the last one out is the one that really unloads it.
  if (--useCount_ == 0 && library_.IsLoaded()) library_.Unload();
}

std::int32_t RegexBinding::UseCount() { return useCount_; }

bool RegexBinding::LookUpEntryPoints() {
  // In the order the library documents them; any one missing makes it unusable.
  RegexEntryPoints& e = entries_;
  e.open = reinterpret_cast<RegexEntryPoints::OpenFn>(library_.Symbol("Jre2Open"));
  if (!e.open) return false;
  e.compile = reinterpret_cast<RegexEntryPoints::CompileFn>(library_.Symbol("Jre2Compile"));
  if (!e.compile) return false;
  e.getMatchInfo = reinterpret_cast<RegexEntryPoints::MatchFn>(library_.Symbol("Jre2GetMatchInfo"));
  if (!e.getMatchInfo) return false;
  e.close = reinterpret_cast<RegexEntryPoints::CloseFn>(library_.Symbol("Jre2Close"));
  if (!e.close) return false;
  e.getVersion = library_.Symbol("JreGetVersion");
  if (!e.getVersion) return false;
  e.getMessage = library_.Symbol("GetJreMessage");
  if (!e.getMessage) return false;
  // From here on a missing function is no failure: its pointer stays null, and the methods that
  // use it test for that first.
  e.setCodePage =
      reinterpret_cast<RegexEntryPoints::SetCodePageFn>(library_.Symbol("JreSetCodePage"));
  e.getMatchInfoBytes =
      reinterpret_cast<RegexEntryPoints::MatchBytesFn>(library_.Symbol("Jre2GetMatchInfoBytes"));
  e.setAbortCheck =
      reinterpret_cast<RegexEntryPoints::SetAbortCheckFn>(library_.Symbol("JreSetAbortCheck"));
  e.searchLines =
      reinterpret_cast<RegexEntryPoints::SearchLinesFn>(library_.Symbol("Jre2SearchLines"));
  e.groupCount =
      reinterpret_cast<RegexEntryPoints::GroupCountFn>(library_.Symbol("Jre2GetGroupCount"));
  e.groupSpans =
      reinterpret_cast<RegexEntryPoints::GroupSpansFn>(library_.Symbol("Jre2GetGroupSpans"));
  e.groupNumber =
      reinterpret_cast<RegexEntryPoints::GroupNumberFn>(library_.Symbol("Jre2GetGroupNumber"));
  return true;
}

bool RegexBinding::Open(const std::string& libraryName) {
  // Meant to run once; a repeated call gives the first call's answer.
  if (openTried_) return IsOpen();
  // Set before loading, so a failure is final: a later call with another library name does not try
  // it.
  openTried_ = true;
  if (!library_.Load(libraryName)) return false;
  if (!LookUpEntryPoints()) return false;
  record_ = std::make_unique<RegexRecord>(entries_);
  isOpen_ = record_->IsOpen() ? 1 : 0;
  return IsOpen();
}

int RegexBinding::Compile(const char* pattern, CodePageKind codePage) {
  RegexRecord* record = Record();
  int compiled = record ? record->Compile(pattern, codePage) : 0;
  // Only a successful compile is remembered, so after a failed one NewRecord still uses the last
  // expression that compiled.
  if (compiled != 0) {
    compiled_ = pattern;
    compiledCodePage_ = codePage;
  }
  return compiled;
}

std::optional<std::int32_t> RegexBinding::Match(const char* line, std::int32_t start) {
  RegexRecord* record = Record();
  return record ? record->Match(line, start) : std::nullopt;
}

RegexMatch RegexBinding::MatchPiece(const char* line, std::size_t length, std::int32_t start) {
  RegexRecord* record = Record();
  return record ? record->MatchPiece(line, length, start) : RegexMatch{};
}

LinesMatch RegexBinding::MatchLines(const char* block, std::size_t length, std::size_t start) {
  RegexRecord* record = Record();
  return record ? record->MatchLines(block, length, start)
                : LinesMatch{LinesOutcome::NoLine, start};
}

void RegexBinding::SetFuzzy(std::int16_t fuzzy) {
  if (RegexRecord* record = Record()) record->SetFuzzy(fuzzy);
}

void RegexBinding::WatchStopFlag(const std::atomic<std::int32_t>* flag) {
  if (RegexRecord* record = Record()) record->WatchStopFlag(flag);
}

std::unique_ptr<RegexRecord> RegexBinding::NewRecord() const {
  return NewRecord(compiled_, compiledCodePage_);
}

// Needs an earlier successful Compile on the binding, even though the pattern is passed in. The
// stop flag is not carried over: the caller sets it with WatchStopFlag. The new record calls into
// the library when destroyed, so it must go before the library is unloaded.
std::unique_ptr<RegexRecord> RegexBinding::NewRecord(const std::string& pattern,
                                                     CodePageKind codePage) const {
  if (isOpen_ != 1 || compiled_.empty()) return nullptr;
  auto record = std::make_unique<RegexRecord>(entries_);
  record->SetFuzzy(record_->Fuzzy());
  if (!record->IsOpen() || record->Compile(pattern.c_str(), codePage) == 0) return nullptr;
  return record;
}

// Without a record the caller gets a block of zeros of the same size, so the pointer can be read
// either way. A real record's bytes change with the next match.
const unsigned char* RegexBinding::MatchRecord() const {
  static const unsigned char kNone[kMatchRecordSize] = {};
  return record_ ? record_->Bytes() : kNone;
}

RegexBinding& TheRegexBinding() {
  static RegexBinding binding;
  return binding;
}

}  // namespace talve
