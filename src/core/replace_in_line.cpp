// Rewriting one hit line: every occurrence of the search text, left to right.
#include <string>

#include "core/replace_job.h"
#include "platform/codepage.h"

namespace talve {

void ReplaceInLine(std::string_view piece, std::string_view searchText,
                   std::string_view replacement, bool caseSensitive, std::string& output,
                   std::string& matchCopy, std::string& loweredSearch) {
  output.clear();
  // An empty search text would be found at every position; nothing to replace.
  if (searchText.empty()) {
    output.assign(piece);
    return;
  }
  matchCopy.assign(piece);
  loweredSearch.assign(searchText);
  if (!caseSensitive) {
    // Lowercasing keeps the length in bytes, so offsets in the match copy are
    // offsets in the piece as read.
    LowerMultibyte(matchCopy);
    LowerMultibyte(loweredSearch);
  }
  std::size_t position = 0;
  std::size_t match = FindMultibyte(matchCopy, loweredSearch, position);
  while (match != std::string_view::npos) {
    output.append(piece.substr(position, match - position));
    output.append(replacement);
    position = match + loweredSearch.size();
    match = FindMultibyte(matchCopy, loweredSearch, position);
  }
  output.append(piece.substr(position));
}

std::string ReplaceInLine(std::string_view piece, std::string_view searchText,
                          std::string_view replacement, bool caseSensitive) {
  std::string output;
  std::string matchCopy;
  std::string loweredSearch;
  ReplaceInLine(piece, searchText, replacement, caseSensitive, output, matchCopy,
                loweredSearch);
  return output;
}

}  // namespace talve
