// Pure text parsing for the search request: the exclusion stems and the split
// of the file-mask text.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "search_state.h"

namespace talve {

// Parses an exclusion text such as "COM EXE DLL": letters A-Z lowercased, only
// the first 15 bytes read (never half a character), words split at spaces,
// each word cut to 3 bytes as the walk cuts extensions.
// Fills at most 16 stems and returns how many it filled.
int ParseExcludedStems(std::string_view text, std::array<std::string, kMaxExcludedStems>& stems);

// A file-mask text split into where the search starts and what it lists.
struct FileMaskSplit {
  bool hasFolder = false;  // the text holds a "/"
  std::string folder;      // up to and including the last "/" (when hasFolder)
  std::array<std::string, kMaxFilePatterns> patterns;
  int patternCount = 0;
};

// With a "/": the part after the last one is the only pattern (spaces and
// all, possibly empty). Without: patterns end at every space, so two spaces
// give an empty pattern and a final space none; at most 16, the rest ignored.
// An empty text gives no pattern; the caller substitutes "*.*" first.
FileMaskSplit SplitFileMask(std::string_view pathText);

// Whether `request` excludes `name`: its extension, lowercased A-Z and cut to
// 3 bytes, equals an excluded stem. A dot in the first position does not
// start an extension.
bool IsExcludedName(const SearchRequest& request, std::string_view name);

}  // namespace talve
