#include "encoded_matchers.h"

#include <algorithm>

#include "encoding_convert.h"
#include "utf8_regex_matcher.h"

namespace talve {

EncodedMatchers::EncodedMatchers(MatchKind kind, const std::string& needle, RegexBinding& regex,
                                 RegexRecord* systemRecord, const std::atomic<std::int32_t>* stop,
                                 CodePageKind system)
    : kind_(kind), needle_(needle), regex_(regex), stop_(stop), system_(system) {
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
  if (kind_ == MatchKind::Regex) return MakeRegexFor(codePage);
  ExactConversion converted = ConvertExactly(needle_, system_, codePage);
  if (!converted.ok) {
    return MakeNothingMatcher(kind_, std::max<std::size_t>(needle_.size(), 1), codePage);
  }
  // Lowered again by the code page's own case pairs, which may hold a
  // letter the system's lowering left alone.
  if (kind_ == MatchKind::CaseInsensitive) LowerMultibyteIn(codePage, converted.text);
  return MakeTextMatcher(kind_, converted.text, nullptr, codePage);
}

// A regular expression that the code page cannot express, through a character
// it has no code for (é in Shift_JIS) or a property its engine lacks (\p{Han}),
// still finds what it means there: the text is matched through its UTF-8 copy.
std::unique_ptr<TextMatcher> EncodedMatchers::MakeRegexFor(CodePageKind codePage) {
  std::unique_ptr<RegexRecord>& record = records_[Slot(codePage)];
  ExactConversion converted = ConvertExactly(regex_.CompiledPattern(), system_, codePage);
  if (converted.ok && !converted.text.empty()) record = regex_.NewRecord(converted.text, codePage);
  bool throughUtf8 = false;
  if (!record && codePage != CodePageKind::Utf8 && codePage != CodePageKind::SingleByte) {
    converted = ConvertExactly(regex_.CompiledPattern(), system_, CodePageKind::Utf8);
    if (converted.ok && !converted.text.empty()) {
      record = regex_.NewRecord(converted.text, CodePageKind::Utf8);
      throughUtf8 = true;
    }
  }
  if (!record) return MakeNothingMatcher(kind_, 0, codePage);
  record->WatchStopFlag(stop_);
  return throughUtf8 ? MakeUtf8RegexMatcher(record.get(), codePage)
                     : MakeRegexMatcher(record.get(), codePage);
}

}  // namespace talve
