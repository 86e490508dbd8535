// A regular expression matched in text of another code page through its UTF-8
// copy: for a file whose own code page cannot express the expression (a
// character it has no code for, or a property its engine does not know).
#pragma once

#include <memory>

#include "regex_binding.h"
#include "text_matcher.h"

namespace talve {

// Finds matches in text of `codePage` (CP932 or EUC-JP) with `record`, which
// is compiled for UTF-8 and must outlive the matcher. Each piece is copied
// as UTF-8 and matched on its own; offsets, in and out, are bytes of the
// text as given, and a match covers whole characters of it.
std::unique_ptr<TextMatcher> MakeUtf8RegexMatcher(RegexRecord* record, CodePageKind codePage);

}  // namespace talve
