/*
 * Turns the exclusion and file-mask texts of a search into bounded arrays, and tests names against
 * the exclusions. ParseExcludedStems and IsExcludedName must lowercase and cut to kStemBytes
 * alike, because the test is a plain byte comparison.
 */
#include "request_parsing.h"

#include <algorithm>
#include <cstring>

#include "codepage.h"

namespace talve {
namespace {

constexpr std::size_t kExclusionTextBytes = 15;
constexpr std::size_t kStemBytes = 3;

}  // namespace

int ParseExcludedStems(std::string_view text, std::array<std::string, kMaxExcludedStems>& stems) {
  // The cut comes before the split, so "COM EXE DLL OBJ LIB" keeps four stems and loses "LIB".
  std::string lowered = CutAtCharBoundary(text, kExclusionTextBytes);
  LowerAscii(lowered);
  int count = 0;
  std::size_t pos = 0;
  while (pos < lowered.size() && count < kMaxExcludedStems) {
    if (lowered[pos] == ' ') {
      ++pos;
      continue;
    }
    std::size_t end = lowered.find(' ', pos);
    if (end == std::string::npos) end = lowered.size();
    // Cut by bytes, exactly as the walk cuts the extensions it compares.
    stems[count++] = lowered.substr(pos, std::min(end - pos, kStemBytes));
    pos = end;
  }
  // Clears what an earlier parse left in the slots past the new count.
  for (int i = count; i < kMaxExcludedStems; ++i) stems[i].clear();
  return count;
}

FileMaskSplit SplitFileMask(std::string_view pathText) {
  FileMaskSplit split;
  std::size_t slash = pathText.rfind('/');
  if (slash != std::string_view::npos) {
    split.hasFolder = true;
    split.folder = std::string(pathText.substr(0, slash + 1));
    split.patterns[0] = std::string(pathText.substr(slash + 1));
    split.patternCount = 1;
    return split;
  }
  // Each space ends a pattern; text after the last space is one more.
  std::size_t start = 0;
  while (start < pathText.size() && split.patternCount < kMaxFilePatterns) {
    std::size_t space = pathText.find(' ', start);
    if (space == std::string_view::npos) space = pathText.size();
    split.patterns[split.patternCount++] = std::string(pathText.substr(start, space - start));
    // When no space was found, this is size() + 1, which ends the loop.
    start = space + 1;
  }
  return split;
}

bool IsExcludedName(const SearchRequest& request, std::string_view name) {
  if (request.excludedCount <= 0) return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  char stem[kStemBytes];
  // "page.html" gives "htm", so the stem of "HTML" matches it; "name." gives length 0, which
  // equals no stem ParseExcludedStems fills, as those are never empty.
  std::size_t length = std::min(kStemBytes, name.size() - dot - 1);
  std::memcpy(stem, name.data() + dot + 1, length);
  LowerAscii(stem, length);
  std::string_view extension(stem, length);
  // The second bound keeps the index inside the array whatever excludedCount holds.
  for (std::int32_t i = 0; i < request.excludedCount && i < kMaxExcludedStems; ++i) {
    if (extension == request.excludedStems[i]) return true;
  }
  return false;
}

}  // namespace talve
