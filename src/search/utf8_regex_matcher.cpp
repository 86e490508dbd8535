#include "utf8_regex_matcher.h"

#include <algorithm>
#include <string>
#include <vector>

#include "utf8_copy.h"

namespace talve {
namespace {

class Utf8RegexMatcher : public TextMatcher {
 public:
  Utf8RegexMatcher(RegexRecord* record, CodePageKind codePage)
      : TextMatcher(MatchKind::Regex, codePage), record_(record), copier_(codePage) {}

  // The screening of many lines is left to the default, each piece asked on
  // its own: a block's copy would be made again after every candidate.
  TextMatch Find(const char* data, std::size_t size, std::size_t from) const override {
    if (record_ == nullptr || from > size) return {};
    copier_.Copy(std::string_view(data, size), copy_, origin_);
    const std::size_t copyFrom = Utf8Copier::CopyOffset(origin_, from);
    RegexMatch match =
        record_->MatchPiece(copy_.data(), copy_.size(), static_cast<std::int32_t>(copyFrom));
    if (match.outcome == RegexOutcome::Undecided) ++undecided_;
    if (match.outcome != RegexOutcome::Match) return {};
    // Kept inside the copy, then mapped back to the characters it covers.
    std::size_t start =
        std::min(static_cast<std::size_t>(std::max(match.position, 0)), copy_.size());
    std::size_t end =
        std::min(start + static_cast<std::size_t>(std::max(match.length, 0)), copy_.size());
    std::size_t textStart = origin_[start];
    return {textStart, TextOffsetOfEnd(end) - textStart};
  }
  std::size_t NeedleLength() const override { return 0; }
  std::uint64_t UndecidedCount() const override { return undecided_; }

 private:
  // The text offset for an end at copy_[end]; an end inside a character
  // (from a library that cannot tell a match's length) takes all of it.
  std::size_t TextOffsetOfEnd(std::size_t end) const {
    while (end > 0 && end < copy_.size() && origin_[end] == origin_[end - 1]) ++end;
    return origin_[end];
  }

  RegexRecord* record_;
  // Find is logically const; the buffers keep their capacity from piece to piece.
  mutable Utf8Copier copier_;
  mutable std::string copy_;
  mutable std::vector<std::uint32_t> origin_;
  mutable std::uint64_t undecided_ = 0;
};

}  // namespace

std::unique_ptr<TextMatcher> MakeUtf8RegexMatcher(RegexRecord* record, CodePageKind codePage) {
  return std::make_unique<Utf8RegexMatcher>(record, codePage);
}

}  // namespace talve
