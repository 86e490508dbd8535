#include "core/encoded_matchers.h"

#include <algorithm>

#include "platform/encoding_convert.h"

namespace talve {

EncodedMatchers::EncodedMatchers(MatchKind kind, const std::string& needle, RegexBinding& regex,
                                 RegexRecord* systemRecord, const std::atomic<std::int32_t>* stop)
    : kind_(kind), needle_(needle), regex_(regex), stop_(stop), system_(CurrentCodePage()) {
  matchers_[Slot(system_)] = kind == MatchKind::Regex && systemRecord
                                 ? MakeRegexMatcher(systemRecord, system_)
                                 : MakeTextMatcher(kind, needle, &regex, system_);
}

const TextMatcher& EncodedMatchers::For(CodePageKind codePage) {
  std::unique_ptr<TextMatcher>& matcher = matchers_[Slot(codePage)];
  if (!matcher) matcher = MakeFor(codePage);
  return *matcher;
}

std::uint64_t EncodedMatchers::UndecidedCount() const {
  std::uint64_t count = 0;
  for (const auto& matcher : matchers_) {
    if (matcher) count += matcher->UndecidedCount();
  }
  return count;
}

std::unique_ptr<TextMatcher> EncodedMatchers::MakeFor(CodePageKind codePage) {
  const std::string& source = kind_ == MatchKind::Regex ? regex_.CompiledPattern() : needle_;
  ExactConversion converted = ConvertExactly(source, system_, codePage);
  if (!converted.ok || (kind_ == MatchKind::Regex && converted.text.empty())) {
    return MakeNothingMatcher(kind_, std::max<std::size_t>(needle_.size(), 1), codePage);
  }
  if (kind_ != MatchKind::Regex) {
    // Lowered again by the code page's own case pairs, which may hold a
    // letter the system's lowering left alone.
    if (kind_ == MatchKind::CaseInsensitive) LowerMultibyteIn(codePage, converted.text);
    return MakeTextMatcher(kind_, converted.text, nullptr, codePage);
  }
  std::unique_ptr<RegexRecord>& record = records_[Slot(codePage)];
  record = regex_.NewRecord(converted.text, codePage);
  if (!record) return MakeNothingMatcher(kind_, 0, codePage);
  record->WatchStopFlag(stop_);
  return MakeRegexMatcher(record.get(), codePage);
}

}  // namespace talve
