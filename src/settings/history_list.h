// The "SearchList" value: history records back to back, each a little-endian
// 32-bit kind, a 32-bit length and that many text bytes (no NUL). Plus the
// four histories it holds, as plain lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talve {

// The longest entry text a record may hold (the reader's 2048-byte buffer).
inline constexpr std::size_t kHistoryTextLimit = 2047;

// History record kinds, in their stored order.
enum HistoryKind : std::int32_t {
  kHistorySearch = 0,
  kHistoryReplace = 1,
  kHistoryPath = 2,
  kHistoryApp = 3,
};

// The input histories, each list from the top of its box down.
struct Histories {
  std::vector<std::string> search;   // search strings
  std::vector<std::string> replace;  // replacement strings
  std::vector<std::string> paths;    // folders, without the current-folder entry
  std::vector<std::string> apps;     // the user's application commands only

  bool Empty() const { return search.empty() && replace.empty() && paths.empty() && apps.empty(); }
};

// The value for `histories`: every search, replacement and path entry from
// the top, then the application entries from the bottom up, each cut to its
// first NUL and to kHistoryTextLimit bytes of whole characters.
std::string EncodeHistories(const Histories& histories);
// The histories of a stored value, records of unknown kinds skipped; a
// malformed record ends the reading (see ReadHistoryRecords).
Histories DecodeHistories(std::string_view data);

// Calls `entry(kind, text)` for every record of `data` in order, `text` ending
// at its first NUL. Stops at the first malformed record (one running past the
// end, a negative length or one above kHistoryTextLimit), keeping those
// before it. Reads nothing outside `data`.
void ReadHistoryRecords(std::string_view data,
                        const std::function<void(std::int32_t, std::string_view)>& entry);

// Appends one record to `out`.
void AppendHistoryRecord(std::string& out, std::int32_t kind, std::string_view text);

}  // namespace talve
