#include "engine_probe.h"

#include <cstring>
#include <utility>
#include <vector>

#include "automaton_screen.h"
#include "fuzzy_folder.h"
#include "pattern_plan.h"
#include "regex_engine.h"
#include "utf8.h"

namespace talve::jre32::test {
namespace {

OnigEncoding EncodingOf(const char* codePage) {
  if (std::strcmp(codePage, "CP932") == 0) return ONIG_ENCODING_SJIS;
  if (std::strcmp(codePage, "EUC-JP") == 0) return ONIG_ENCODING_EUC_JP;
  return ONIG_ENCODING_UTF8;
}

LineResult::Kind KindOf(MatchOutcome outcome) {
  switch (outcome) {
    case MatchOutcome::Match:
      return LineResult::Kind::Match;
    case MatchOutcome::NoMatch:
      return LineResult::Kind::NoMatch;
    case MatchOutcome::Undecided:
      return LineResult::Kind::Undecided;
    default:
      return LineResult::Kind::Other;
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const LineResult& r) {
  static const char* const kNames[] = {"Match", "NoMatch", "Undecided", "Other"};
  out << kNames[static_cast<int>(r.kind)];
  if (r.kind == LineResult::Kind::Match) out << " {" << r.position << ", " << r.length << "}";
  return out;
}

struct EngineProbe::Impl {
  RegexEngine engine;
};

EngineProbe::EngineProbe(const char* codePage) : impl_(std::make_unique<Impl>()) {
  impl_->engine.SetCodePage(codePage);
}

EngineProbe::~EngineProbe() = default;

bool EngineProbe::Compile(const std::string& pattern, bool fuzzy) {
  return impl_->engine.Compile(pattern.c_str(), fuzzy);
}

std::string EngineProbe::Message() const { return impl_->engine.Message(); }

LineResult EngineProbe::Match(const char* line, std::size_t length) {
  LineResult result;
  result.kind = KindOf(impl_->engine.Match(line, length, 0, result.position, result.length));
  if (result.kind != LineResult::Kind::Match) result.position = result.length = 0;
  return result;
}

LinesKind EngineProbe::SearchLines(const std::string& block, std::size_t from,
                                   std::size_t& position) {
  switch (impl_->engine.SearchLines(block.data(), block.size(), from, position)) {
    case BlockOutcome::Candidate:
      return LinesKind::Candidate;
    case BlockOutcome::NoLine:
      return LinesKind::NoLine;
    case BlockOutcome::Undecided:
      return LinesKind::Undecided;
    case BlockOutcome::Refused:
      return LinesKind::Refused;
    case BlockOutcome::Abandoned:
      break;
  }
  return LinesKind::Abandoned;
}

struct ReferenceProbe::Impl {
  bool fuzzy = false;
  bool utf8 = false;
  FuzzyFolder folder;
  OnigRegex regex = nullptr;
  OnigRegion* region = nullptr;
  OnigMatchParam* limits = nullptr;
};

ReferenceProbe::ReferenceProbe(const std::string& pattern, bool fuzzy, const char* codePage)
    : impl_(std::make_unique<Impl>()) {
  Impl& r = *impl_;
  r.fuzzy = fuzzy;
  OnigEncoding encoding = EncodingOf(codePage);
  r.utf8 = encoding == ONIG_ENCODING_UTF8;
  r.folder.Build(encoding, codePage);
  std::string source = fuzzy ? r.folder.FoldPattern(pattern.data(), pattern.size()) : pattern;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  OnigErrorInfo info;
  if (onig_new(&r.regex, begin, begin + source.size(),
               fuzzy ? ONIG_OPTION_IGNORECASE : ONIG_OPTION_NONE, encoding, ONIG_SYNTAX_RUBY,
               &info) != ONIG_NORMAL) {
    r.regex = nullptr;
  }
  r.region = onig_region_new();
  r.limits = onig_new_match_param();
  onig_initialize_match_param(r.limits);
  onig_set_retry_limit_in_match_of_match_param(r.limits, kStepsPerStart);
  onig_set_retry_limit_in_search_of_match_param(r.limits, kStepsPerLine);
}

ReferenceProbe::~ReferenceProbe() {
  if (impl_->regex) onig_free(impl_->regex);
  onig_region_free(impl_->region, 1);
  onig_free_match_param(impl_->limits);
}

bool ReferenceProbe::Compiled() const { return impl_->regex != nullptr; }

LineResult ReferenceProbe::Match(const std::string& line) {
  Impl& r = *impl_;
  std::size_t length = line.size();
  if (length > 0 && line[length - 1] == '\n') {
    --length;
    if (length > 0 && line[length - 1] == '\r') --length;
  }
  FoldedText folded;
  const bool isFolded = r.fuzzy && r.folder.Fold(line.data(), length, folded);
  const auto* text =
      isFolded ? folded.bytes.data() : reinterpret_cast<const OnigUChar*>(line.data());
  const std::size_t size = isFolded ? folded.size : length;
  // In UTF-8 the stretches between bytes that start no valid character,
  // each searched as a text whose ends are the line's only where they are.
  std::vector<std::pair<std::size_t, std::size_t>> stretches;
  std::size_t from = 0;
  for (std::size_t i = 0; r.utf8 && i < size;) {
    std::size_t character = text[i] < 0x80 ? 1 : ValidUtf8Length(text + i, size - i);
    if (character == 0) {
      stretches.emplace_back(from, i);
      from = i + 1;
      character = 1;
    }
    i += character;
  }
  stretches.emplace_back(from, size);
  bool undecided = false;
  for (auto [start, stop] : stretches) {
    OnigOptionType options = ONIG_OPTION_NONE;
    if (start > 0) options |= ONIG_OPTION_NOTBOL | ONIG_OPTION_NOT_BEGIN_STRING;
    if (stop < size) options |= ONIG_OPTION_NOTEOL | ONIG_OPTION_NOT_END_STRING;
    if (start > 0) options |= ONIG_OPTION_NOT_BEGIN_POSITION;
    int at = onig_search_with_param(r.regex, text + start, text + stop, text + start, text + stop,
                                    r.region, options, r.limits);
    if (at == ONIG_MISMATCH) continue;
    if (at < 0) {
      undecided = true;
      continue;
    }
    std::size_t begin = start + static_cast<std::size_t>(r.region->beg[0]);
    std::size_t end = start + static_cast<std::size_t>(r.region->end[0]);
    if (isFolded) {
      begin = folded.offsets[begin];
      end = folded.offsets[end];
    }
    return {LineResult::Kind::Match, static_cast<std::int32_t>(begin),
            static_cast<std::int32_t>(end - begin)};
  }
  return {undecided ? LineResult::Kind::Undecided : LineResult::Kind::NoMatch};
}

std::string ScreenOf(const std::string& pattern, const char* codePage, bool ignoreCase) {
  RegexEngine engine;  // sets Oniguruma up
  return ScreenPattern(pattern, EncodingOf(codePage), ignoreCase);
}

PlanProbe PlanOf(const std::string& pattern, bool ignoreCase) {
  // The engine's constructor sets Oniguruma up.
  RegexEngine engine;
  PatternPlan plan = PlanPattern(pattern, ONIG_ENCODING_UTF8, ignoreCase);
  PlanProbe probe;
  for (const Literal& literal : plan.literals) probe.literals.push_back(literal.bytes);
  for (const std::vector<Literal>& set : plan.alsoRequired) {
    probe.alsoRequired.emplace_back();
    for (const Literal& literal : set) probe.alsoRequired.back().push_back(literal.bytes);
  }
  probe.blockPattern = plan.blockPattern;
  probe.caseGuards = plan.caseGuards;
  if (!plan.blockPattern.empty()) {
    OnigRegex regex = nullptr;
    OnigErrorInfo info;
    const auto* begin = reinterpret_cast<const OnigUChar*>(plan.blockPattern.data());
    probe.blockPatternCompiles =
        onig_new(&regex, begin, begin + plan.blockPattern.size(),
                 ignoreCase ? ONIG_OPTION_IGNORECASE : ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
                 ONIG_SYNTAX_RUBY, &info) == ONIG_NORMAL;
    if (probe.blockPatternCompiles) onig_free(regex);
  }
  return probe;
}

std::vector<std::string> CharactersFoldingToAsciiLetters(const char* codePage) {
  RegexEngine engine;  // sets Oniguruma up
  OnigEncoding encoding = EncodingOf(codePage);
  std::vector<std::string> found;
  auto probe = [&](const OnigUChar* bytes, int length) {
    OnigCaseFoldCodeItem items[ONIGENC_GET_CASE_FOLD_CODES_MAX_NUM];
    int count = ONIGENC_GET_CASE_FOLD_CODES_BY_STR(encoding, onig_get_default_case_fold_flag(),
                                                   bytes, bytes + length, items);
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < items[i].code_len; ++k) {
        OnigCodePoint code = items[i].code[k] | 0x20;
        if (code >= 'a' && code <= 'z') {
          found.emplace_back(reinterpret_cast<const char*>(bytes), length);
          return;
        }
      }
    }
  };
  OnigUChar bytes[ONIGENC_CODE_TO_MBC_MAXLEN] = {};
  if (encoding == ONIG_ENCODING_UTF8) {
    for (OnigCodePoint code = 0x80; code < 0x110000; ++code) {
      if (code >= 0xD800 && code < 0xE000) continue;
      probe(bytes, ONIGENC_CODE_TO_MBC(encoding, code, bytes));
    }
    return found;
  }
  for (int first = 0x80; first < 0x100; ++first) {
    for (int second = 0x40; second < 0x100; ++second) {
      bytes[0] = static_cast<OnigUChar>(first);
      bytes[1] = static_cast<OnigUChar>(second);
      bytes[2] = 0xA1;
      int length = ONIGENC_MBC_ENC_LEN(encoding, bytes);
      if (length == 2) probe(bytes, 2);
      for (int third = 0xA1; length == 3 && third < 0xFF; ++third) {
        bytes[2] = static_cast<OnigUChar>(third);
        probe(bytes, 3);
      }
    }
  }
  return found;
}

struct FolderProbe::Impl {
  RegexEngine engine;  // sets Oniguruma up
  FuzzyFolder folder;
};

FolderProbe::FolderProbe(const char* codePage) : impl_(std::make_unique<Impl>()) {
  impl_->folder.Build(EncodingOf(codePage), codePage);
}

FolderProbe::~FolderProbe() = default;

FoldProbe FolderProbe::Fold(const char* text, std::size_t length) const {
  FoldedText folded;
  FoldProbe probe;
  if (impl_->folder.Fold(text, length, folded)) {
    probe.bytes.assign(reinterpret_cast<const char*>(folded.bytes.data()), folded.size);
    probe.offsets.assign(folded.offsets.begin(), folded.offsets.begin() + folded.size + 1);
  } else {
    probe.bytes.assign(text, length);
    for (std::size_t k = 0; k <= length; ++k)
      probe.offsets.push_back(static_cast<std::uint32_t>(k));
  }
  return probe;
}

}  // namespace talve::jre32::test
