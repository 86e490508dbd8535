// One listed line rewritten: every occurrence of the search string replaced.
#pragma once

#include <string>
#include <string_view>

#include "codepage_names.h"

namespace talve {

// The rewritten hit line: every occurrence of `searchText` in `piece` replaced
// by `replacement`, left to right, without overlaps; bytes outside the
// occurrences exactly as read. Case-insensitive unless `caseSensitive`. All
// three texts are in the system code page.
std::string ReplaceInLine(std::string_view piece, std::string_view searchText,
                          std::string_view replacement, bool caseSensitive);
// The same into `output`; `matchCopy` and `loweredSearch` are scratch buffers
// that the job keeps from line to line, so a line allocates nothing once they
// have grown. The output may be longer than a piece; it is never cut.
void ReplaceInLine(std::string_view piece, std::string_view searchText,
                   std::string_view replacement, bool caseSensitive, std::string& output,
                   std::string& matchCopy, std::string& loweredSearch);
// Both with the three texts in code page `kind` (a file's own): characters,
// and letter case, are those of `kind`.
std::string ReplaceInLineIn(CodePageKind kind, std::string_view piece, std::string_view searchText,
                            std::string_view replacement, bool caseSensitive);
void ReplaceInLineIn(CodePageKind kind, std::string_view piece, std::string_view searchText,
                     std::string_view replacement, bool caseSensitive, std::string& output,
                     std::string& matchCopy, std::string& loweredSearch);

}  // namespace talve
