// Rewriting one hit line: every occurrence of the search text, left to right.
#include "replace_in_line.h"

#include <string>

#include "codepage.h"

namespace talve {

void ReplaceInLineIn(CodePageKind kind, std::string_view piece, std::string_view searchText,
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
    LowerMultibyteIn(kind, matchCopy);
    LowerMultibyteIn(kind, loweredSearch);
  }
  std::size_t position = 0;
  std::size_t match = FindMultibyteIn(kind, matchCopy, loweredSearch, position);
  while (match != std::string_view::npos) {
    output.append(piece.substr(position, match - position));
    output.append(replacement);
    position = match + loweredSearch.size();
    match = FindMultibyteIn(kind, matchCopy, loweredSearch, position);
  }
  output.append(piece.substr(position));
}

void ReplaceInLine(std::string_view piece, std::string_view searchText,
                   std::string_view replacement, bool caseSensitive, std::string& output,
                   std::string& matchCopy, std::string& loweredSearch) {
  ReplaceInLineIn(CurrentCodePage(), piece, searchText, replacement, caseSensitive, output,
                  matchCopy, loweredSearch);
}

std::string ReplaceInLineIn(CodePageKind kind, std::string_view piece, std::string_view searchText,
                            std::string_view replacement, bool caseSensitive) {
  std::string output;
  std::string matchCopy;
  std::string loweredSearch;
  ReplaceInLineIn(kind, piece, searchText, replacement, caseSensitive, output, matchCopy,
                  loweredSearch);
  return output;
}

std::string ReplaceInLine(std::string_view piece, std::string_view searchText,
                          std::string_view replacement, bool caseSensitive) {
  return ReplaceInLineIn(CurrentCodePage(), piece, searchText, replacement, caseSensitive);
}

}  // namespace talve
