// The details part of the replace confirmation: what each listed line reads
// now and what the replace will write in its place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hit.h"
#include "regex_binding.h"
#include "search_state.h"

namespace talve {

inline constexpr std::size_t kPreviewLines = 1000;

// The total number of listed lines (`hits`, in list order), then, for the
// first `maxLines` of them, the file and line number ("path[line]"), the line
// as it reads now and as ReplaceInLine will write it. Code-page bytes. Reads
// the files; a file that cannot be read is marked so. With `regex`,
// `searchText` is the expression that `regex` compiled, and each line is shown
// with its matches replaced, the groups filled in, as the replace writes it.
std::string ReplacePreview(const SearchState& state, const std::vector<Hit>& hits,
                           std::string_view searchText, std::string_view replacement,
                           bool caseSensitive, std::size_t maxLines = kPreviewLines,
                           const RegexBinding* regex = nullptr);
}  // namespace talve
