#include "regex_engine.h"

#include <langinfo.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "codepage_names.h"
#include "pattern_plan.h"
#include "utf8.h"

namespace talve::jre32 {
namespace {

// Oniguruma's global tables are set up once and released when the library is
// unloaded and no engine is left. At process exit a record may still be closed
// after this library's static destructors have run, so the state is kept in
// trivially destructible globals and the last engine out ends Oniguruma.
std::once_flag g_onigOnce;
std::atomic<int> g_liveEngines{0};
std::atomic<bool> g_onigReady{false};
std::atomic<bool> g_unloading{false};

void StartOnig() {
  std::call_once(g_onigOnce, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8, ONIG_ENCODING_SJIS, ONIG_ENCODING_EUC_JP,
                                ONIG_ENCODING_ISO_8859_1, ONIG_ENCODING_ASCII};
    g_onigReady = onig_initialize(encodings, sizeof encodings / sizeof encodings[0]) == ONIG_NORMAL;
  });
}

void EndOnigIfUnused() {
  if (g_unloading && g_liveEngines == 0 && g_onigReady.exchange(false)) onig_end();
}

struct OnigUnload {
  ~OnigUnload() {
    g_unloading = true;
    EndOnigIfUnused();
  }
} g_onigUnload;

// The searched text ends before a trailing LF or CR LF.
std::size_t TextLength(const char* line, std::size_t length) {
  if (length > 0 && line[length - 1] == '\n') {
    --length;
    if (length > 0 && line[length - 1] == '\r') --length;
  }
  return length;
}

// The start of the line that holds block[at], not before `from`.
std::size_t LineStartBefore(const char* block, std::size_t from, std::size_t at) {
  const void* before = at > from ? memrchr(block + from, '\n', at - from) : nullptr;
  return before ? static_cast<std::size_t>(static_cast<const char*>(before) - block) + 1 : from;
}

// Just after the line feed at or after `at`, or `length`.
std::size_t LineEndAfter(const char* block, std::size_t length, std::size_t at) {
  const void* lineFeed = at < length ? std::memchr(block + at, '\n', length - at) : nullptr;
  return lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - block) + 1
                  : length;
}

}  // namespace

RegexEngine::Encoding RegexEngine::EncodingNamed(const char* iconvName) {
  const std::string_view name = iconvName ? iconvName : "";
  switch (CodePageNamed(name)) {
    case CodePageKind::Utf8:
      return {ONIG_ENCODING_UTF8, "UTF-8"};
    case CodePageKind::Cp932:
      return {ONIG_ENCODING_SJIS, "CP932"};
    case CodePageKind::EucJp:
      return {ONIG_ENCODING_EUC_JP, "EUC-JP"};
    case CodePageKind::SingleByte:
      break;
  }
  const std::string squeezed = SqueezedCharsetName(name);
  if (squeezed == "ISO88591" || squeezed == "LATIN1") return {ONIG_ENCODING_ISO_8859_1, nullptr};
  return {ONIG_ENCODING_ASCII, nullptr};
}

RegexEngine::RegexEngine() : encoding_(EncodingNamed(nl_langinfo(CODESET))) {
  limits_ = onig_new_match_param();
  if (!limits_) throw std::bad_alloc();
  onig_initialize_match_param(limits_);
  onig_set_retry_limit_in_match_of_match_param(limits_, kStepsPerStart);
  onig_set_retry_limit_in_search_of_match_param(limits_, kStepsPerLine);
  StartOnig();
  ++g_liveEngines;
}

RegexEngine::~RegexEngine() {
  if (regex_) onig_free(regex_);
  if (region_) onig_region_free(region_, 1);
  onig_free_match_param(limits_);
  --g_liveEngines;
  EndOnigIfUnused();
}

void RegexEngine::SetCodePage(const char* iconvName) { encoding_ = EncodingNamed(iconvName); }

void RegexEngine::SetAbortCheck(AbortCheck check, void* context) {
  abortCheck_ = check;
  abortContext_ = context;
}

void RegexEngine::SetOnigMessage(int code, OnigErrorInfo* info) {
  OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
  int length = info ? onig_error_code_to_str(text, code, info) : onig_error_code_to_str(text, code);
  message_.assign(reinterpret_cast<const char*>(text), length > 0 ? length : 0);
}

bool RegexEngine::Compile(const char* pattern, bool fuzzy) {
  groupsValid_ = false;
  if (regex_) {
    onig_free(regex_);
    regex_ = nullptr;
  }
  blocks_.Clear();
  message_.clear();
  if (!pattern) {
    message_ = "no pattern";
    return false;
  }
  fuzzy_ = fuzzy;
  std::size_t length = std::strlen(pattern);
  std::string folded;
  const char* source = pattern;
  if (fuzzy) {
    if (folder_.Encoding() != encoding_.onig) folder_.Build(encoding_.onig, encoding_.iconvName);
    folded = folder_.FoldPattern(pattern, length);
    source = folded.data();
    length = folded.size();
  }
  OnigOptionType options = fuzzy ? ONIG_OPTION_IGNORECASE : ONIG_OPTION_NONE;
  OnigErrorInfo info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source);
  int code =
      onig_new(&regex_, begin, begin + length, options, encoding_.onig, ONIG_SYNTAX_RUBY, &info);
  if (code != ONIG_NORMAL) {
    regex_ = nullptr;
    SetOnigMessage(code, &info);
    return false;
  }
  if (!region_) region_ = onig_region_new();
  const std::string_view compiled(source, length);
  blocks_.Prepare(compiled, PlanPattern(compiled, encoding_.onig, fuzzy), encoding_.onig, options,
                  fuzzy ? &folder_ : nullptr, screening_);
  return true;
}

MatchOutcome RegexEngine::Search(const unsigned char* text, std::size_t length, std::size_t start,
                                 std::int32_t& position, std::int32_t& matchLength) {
  if (AbortRequested()) return MatchOutcome::Abandoned;
  if (!blocks_.MayMatch(reinterpret_cast<const char*>(text), length)) return MatchOutcome::NoMatch;
  if (onig_get_encoding(regex_) == ONIG_ENCODING_UTF8) {
    std::size_t invalid = FirstInvalidUtf8(text, 0, length);
    if (invalid < length) {
      return SearchBetweenInvalid(text, length, start, invalid, position, matchLength);
    }
  }
  // A start inside a character moves on to the next one: no match begins mid-character.
  const OnigUChar* from =
      onigenc_get_right_adjust_char_head(onig_get_encoding(regex_), text, text + start);
  // One search per line: its range also bounds where a match may end, so the
  // start positions cannot be split into several searches.
  int found = onig_search_with_param(regex_, text, text + length, from, text + length, region_,
                                     ONIG_OPTION_NONE, limits_);
  if (found >= 0) {
    // The match's range is the region's: after a \K it begins later than
    // where the search found it.
    position = region_->beg[0];
    matchLength = region_->end[0] - region_->beg[0];
    return MatchOutcome::Match;
  }
  if (found == ONIG_MISMATCH) return MatchOutcome::NoMatch;
  SetOnigMessage(found, nullptr);
  return MatchOutcome::Undecided;
}

// Oniguruma takes a byte that starts no valid UTF-8 character for the start
// of as many bytes as it claims, so it would step over the characters after
// it (and `.` would take it in). As grep has it, such a byte is a character
// of its own that nothing in an expression matches, and it hides nothing
// after it: every match lies wholly in a stretch between two such bytes.
// Each stretch is searched as a text of its own that is valid UTF-8, its
// ends no line or text ends unless they are the line's: ^, $, \A, \z, \Z
// and \G fail there, and a look-around sees nothing beyond them, which is
// what it would find in a byte that nothing matches. The line's step budget
// is shared among the stretches by their lengths, and a stretch over its
// share leaves the line undecided, so that the line costs no more than a
// valid one.
MatchOutcome RegexEngine::SearchBetweenInvalid(const unsigned char* text, std::size_t length,
                                               std::size_t start, std::size_t invalid,
                                               std::int32_t& position, std::int32_t& matchLength) {
  const OnigEncoding encoding = onig_get_encoding(regex_);
  MatchOutcome outcome = MatchOutcome::NoMatch;
  for (std::size_t from = 0;;) {
    const std::size_t to = invalid;  // the stretch is text[from, to)
    if (to >= start) {
      const std::size_t begin = std::max(start, from);
      OnigOptionType options = ONIG_OPTION_NONE;
      if (from > 0) options |= ONIG_OPTION_NOTBOL | ONIG_OPTION_NOT_BEGIN_STRING;
      if (to < length) options |= ONIG_OPTION_NOTEOL | ONIG_OPTION_NOT_END_STRING;
      if (begin != start) options |= ONIG_OPTION_NOT_BEGIN_POSITION;
      // The limit of one start too: a search ends at its first start over
      // that, whatever is left of its own. 0 would be no limit at all.
      const unsigned long share =
          std::max(static_cast<unsigned long>(static_cast<std::uint64_t>(kStepsPerLine) *
                                              (to - from + 1) / (length + 1)),
                   1ul);
      onig_set_retry_limit_in_match_of_match_param(limits_, std::min(share, kStepsPerStart));
      onig_set_retry_limit_in_search_of_match_param(limits_, share);
      const OnigUChar* stretch = text + from;
      const OnigUChar* searchFrom =
          onigenc_get_right_adjust_char_head(encoding, stretch, text + begin);
      int found = onig_search_with_param(regex_, stretch, text + to, searchFrom, text + to, region_,
                                         options, limits_);
      if (found >= 0) {
        position = static_cast<std::int32_t>(from + static_cast<std::size_t>(region_->beg[0]));
        matchLength = region_->end[0] - region_->beg[0];
        outcome = MatchOutcome::Match;
        break;
      }
      if (found != ONIG_MISMATCH) {
        // As in a valid line, whose search ends at the first start over
        // budget: what lies after it stays unsearched.
        SetOnigMessage(found, nullptr);
        outcome = MatchOutcome::Undecided;
        break;
      }
    }
    if (to >= length) break;
    from = to + 1;
    invalid = FirstInvalidUtf8(text, from, length);
  }
  onig_set_retry_limit_in_match_of_match_param(limits_, kStepsPerStart);
  onig_set_retry_limit_in_search_of_match_param(limits_, kStepsPerLine);
  return outcome;
}

MatchOutcome RegexEngine::Match(const char* line, std::size_t lineLength, std::int32_t start,
                                std::int32_t& position, std::int32_t& length) {
  groupsValid_ = false;
  if (!regex_ || !line || start < 0) return MatchOutcome::Refused;
  if (lineLength > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return MatchOutcome::Refused;  // offsets are 32-bit
  }
  std::size_t textLength = TextLength(line, lineLength);
  auto begin = static_cast<std::size_t>(start);
  if (begin > textLength) return MatchOutcome::NoMatch;

  if (!fuzzy_ || !folder_.Fold(line, textLength, foldedLine_)) {
    MatchOutcome outcome =
        Search(reinterpret_cast<const unsigned char*>(line), textLength, begin, position, length);
    // Offsets of the region are those of the line only when it was not folded.
    groupsValid_ = outcome == MatchOutcome::Match && !fuzzy_;
    return outcome;
  }
  // The folded line is searched; its offsets map back to the line as given.
  const std::uint32_t* offsets = foldedLine_.offsets.data();
  const std::size_t size = foldedLine_.size;
  auto from = std::lower_bound(offsets, offsets + size + 1, static_cast<std::uint32_t>(begin));
  auto foldedStart = static_cast<std::size_t>(from - offsets);
  std::int32_t foldedPosition = 0, foldedLength = 0;
  MatchOutcome outcome =
      Search(foldedLine_.bytes.data(), size, foldedStart, foldedPosition, foldedLength);
  if (outcome != MatchOutcome::Match) return outcome;
  std::uint32_t matchBegin = offsets[foldedPosition];
  std::uint32_t matchEnd = offsets[foldedPosition + foldedLength];
  position = static_cast<std::int32_t>(matchBegin);
  length = static_cast<std::int32_t>(matchEnd - matchBegin);
  return MatchOutcome::Match;
}

BlockOutcome RegexEngine::SearchLines(const char* block, std::size_t length, std::size_t start,
                                      std::size_t& position) {
  if (!regex_ || !block || start > length) return BlockOutcome::Refused;
  if (AbortRequested()) return BlockOutcome::Abandoned;
  // Where nearly every line named matches, searching by blocks only adds a
  // call per hit: the lines of the next blocks are left to the line search.
  if (blocksLeftToLines_ > 0) {
    --blocksLeftToLines_;
    return BlockOutcome::Refused;
  }
  while (true) {
    BlockOutcome outcome = blocks_.Search(block, length, start, limits_, position);
    if (outcome != BlockOutcome::Candidate) return outcome;
    // The line named is matched here as the line search matches it; a line
    // without a match is passed over, and the caller sees only lines that
    // match or have no answer, which it matches again on its own.
    std::size_t lineStart = LineStartBefore(block, start, position);
    std::size_t lineEnd = LineEndAfter(block, length, position);
    std::int32_t at = 0, matched = 0;
    bool hit =
        Match(block + lineStart, lineEnd - lineStart, 0, at, matched) != MatchOutcome::NoMatch;
    CountCandidate(hit);
    if (hit) return BlockOutcome::Candidate;
    if (lineEnd >= length) return BlockOutcome::NoLine;
    start = lineEnd;
  }
}

int RegexEngine::GroupCount() const { return regex_ ? onig_number_of_captures(regex_) : -1; }

int RegexEngine::GroupSpans(std::int32_t* spans, int count) const {
  if (!groupsValid_ || !spans || count <= 0) return 0;
  int written = std::min(count, region_->num_regs);
  for (int group = 0; group < written; ++group) {
    const bool tookPart = region_->beg[group] != ONIG_REGION_NOTPOS;
    spans[2 * group] = tookPart ? region_->beg[group] : -1;
    spans[2 * group + 1] = tookPart ? region_->end[group] : -1;
  }
  return written;
}

int RegexEngine::GroupNumber(const char* name, std::size_t length) const {
  if (!regex_ || !name || length == 0) return 0;
  const auto* begin = reinterpret_cast<const OnigUChar*>(name);
  int number =
      onig_name_to_backref_number(regex_, begin, begin + length, groupsValid_ ? region_ : nullptr);
  return number > 0 ? number : 0;
}

void RegexEngine::CountCandidate(bool hit) {
  constexpr int kWindow = 32;
  constexpr int kMostlyHits = 24;
  constexpr int kBlocksLeftToLines = 16;
  ++candidates_;
  candidateHits_ += hit ? 1 : 0;
  if (candidates_ < kWindow) return;
  if (candidateHits_ >= kMostlyHits) blocksLeftToLines_ = kBlocksLeftToLines;
  candidates_ = candidateHits_ = 0;
}

}  // namespace talve::jre32
