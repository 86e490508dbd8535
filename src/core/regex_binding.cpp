#include "core/regex_binding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/codepage.h"

namespace talve {
namespace {

static_assert(std::endian::native == std::endian::little, "the match record is little-endian");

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
  return static_cast<const std::atomic<std::int32_t>*>(flag)->load(std::memory_order_relaxed);
}

// The library's status values (its header's JreMatchStatus).
constexpr std::int32_t kStatusDecided = 0;
constexpr std::int32_t kStatusUndecided = 1;
constexpr std::int32_t kStatusAbandoned = 2;

}  // namespace

std::atomic<std::int32_t> RegexBinding::useCount_{0};

RegexBinding::RegexBinding() { ++useCount_; }

RegexBinding::~RegexBinding() {
  if (isOpen_ == 1) close_(matchRecord_);
  // Each binding holds its own reference to the library; the system counts
  // them, so the last one out is the one that really unloads it.
  if (--useCount_ == 0 && library_.IsLoaded()) library_.Unload();
}

std::int32_t RegexBinding::UseCount() { return useCount_; }

bool RegexBinding::LookUpEntryPoints() {
  // In the order the library documents them; any one missing makes it unusable.
  open_ = reinterpret_cast<OpenFn>(library_.Symbol("Jre2Open"));
  if (!open_) return false;
  compile_ = reinterpret_cast<CompileFn>(library_.Symbol("Jre2Compile"));
  if (!compile_) return false;
  getMatchInfo_ = reinterpret_cast<MatchFn>(library_.Symbol("Jre2GetMatchInfo"));
  if (!getMatchInfo_) return false;
  close_ = reinterpret_cast<CloseFn>(library_.Symbol("Jre2Close"));
  if (!close_) return false;
  getVersion_ = library_.Symbol("JreGetVersion");
  if (!getVersion_) return false;
  getMessage_ = library_.Symbol("GetJreMessage");
  if (!getMessage_) return false;
  setCodePage_ = reinterpret_cast<SetCodePageFn>(library_.Symbol("JreSetCodePage"));
  getMatchInfoBytes_ = reinterpret_cast<MatchBytesFn>(library_.Symbol("Jre2GetMatchInfoBytes"));
  setAbortCheck_ = reinterpret_cast<SetAbortCheckFn>(library_.Symbol("JreSetAbortCheck"));
  searchLines_ = reinterpret_cast<SearchLinesFn>(library_.Symbol("Jre2SearchLines"));
  return true;
}

int RegexBinding::Open(const std::string& libraryName) {
  // Meant to run once; a repeated call gives the first call's answer.
  if (openTried_) return isOpen_;
  openTried_ = true;
  if (!library_.Load(libraryName)) return 0;
  if (!LookUpEntryPoints()) return 0;
  std::memset(matchRecord_, 0, sizeof matchRecord_);
  WriteField<std::uint32_t>(matchRecord_, kRecordSizeOffset, kMatchRecordSize);
  if (open_(matchRecord_) == 0) return 0;
  isOpen_ = 1;
  return 1;
}

int RegexBinding::Compile(const char* pattern) {
  if (isOpen_ != 1 || pattern == nullptr || pattern[0] == '\0') return 0;
  // The library cannot see the program's code page; tell it before each compile.
  if (setCodePage_) setCodePage_(matchRecord_, CodePageIconvName(CurrentCodePage()));
  return compile_(matchRecord_, pattern);
}

std::optional<std::int32_t> RegexBinding::Match(const char* line, std::int32_t start) {
  if (isOpen_ != 1 || line == nullptr || line[0] == '\0') return std::nullopt;
  WriteField<std::int32_t>(matchRecord_, kStartPositionOffset, start);
  if (getMatchInfo_(matchRecord_, line) == 0) return std::nullopt;
  return ReadField<std::int32_t>(matchRecord_, kMatchPositionOffset);
}

RegexMatch RegexBinding::MatchPiece(const char* line, std::size_t length, std::int32_t start) {
  if (isOpen_ != 1 || line == nullptr || length == 0) return {};
  WriteField<std::int32_t>(matchRecord_, kStartPositionOffset, start);
  if (!getMatchInfoBytes_) {
    // An older library: no status or length to read, and the line ends at
    // its first NUL.
    lineCopy_.assign(line, length);
    if (getMatchInfo_(matchRecord_, lineCopy_.c_str()) == 0) return {};
    return {RegexOutcome::Match, ReadField<std::int32_t>(matchRecord_, kMatchPositionOffset)};
  }
  if (length > static_cast<std::size_t>(INT32_MAX)) return {RegexOutcome::Undecided};
  std::int32_t found = getMatchInfoBytes_(matchRecord_, line, static_cast<std::int32_t>(length));
  if (found != 0) {
    return {RegexOutcome::Match, ReadField<std::int32_t>(matchRecord_, kMatchPositionOffset),
            ReadField<std::int32_t>(matchRecord_, kMatchLengthOffset)};
  }
  switch (ReadField<std::int32_t>(matchRecord_, kMatchStatusOffset)) {
    case kStatusDecided:
      return {};
    case kStatusAbandoned:
      return {RegexOutcome::Stopped};
    default:  // undecided, or refused: either way the line has no answer
      return {RegexOutcome::Undecided};
  }
}

LinesMatch RegexBinding::MatchLines(const char* block, std::size_t length, std::size_t start) {
  if (isOpen_ != 1 || block == nullptr || start >= length) return {LinesOutcome::NoLine, start};
  if (!searchLines_ || length > static_cast<std::size_t>(INT32_MAX)) {
    return {LinesOutcome::AskEachLine, start};
  }
  WriteField<std::int32_t>(matchRecord_, kStartPositionOffset, static_cast<std::int32_t>(start));
  auto position = [this] {
    return static_cast<std::size_t>(
        std::max(ReadField<std::int32_t>(matchRecord_, kMatchPositionOffset), 0));
  };
  if (searchLines_(matchRecord_, block, static_cast<std::int32_t>(length)) != 0) {
    return {LinesOutcome::Candidate, position()};
  }
  switch (ReadField<std::int32_t>(matchRecord_, kMatchStatusOffset)) {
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

void RegexBinding::WatchStopFlag(const std::atomic<std::int32_t>* flag) {
  if (isOpen_ != 1 || !setAbortCheck_) return;
  setAbortCheck_(matchRecord_, flag ? &StopFlagIsSet : nullptr,
                 const_cast<std::atomic<std::int32_t>*>(flag));
}

void RegexBinding::SetFuzzy(std::int16_t fuzzy) {
  WriteField<std::int16_t>(matchRecord_, kFuzzyOffset, fuzzy);
}

RegexBinding& TheRegexBinding() {
  static RegexBinding binding;
  return binding;
}

}  // namespace talve
