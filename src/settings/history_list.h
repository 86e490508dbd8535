// The "SearchList" value: history records back to back, each a little-endian
// 32-bit kind, a 32-bit length and that many text bytes (no NUL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace talve {

// The longest entry text a record may hold (the reader's 2048-byte buffer).
inline constexpr std::size_t kHistoryTextLimit = 2047;

// Calls `entry(kind, text)` for every record of `data` in order, `text` ending
// at its first NUL. Stops at the first malformed record (one running past the
// end, a negative length or one above kHistoryTextLimit), keeping those
// before it. Reads nothing outside `data`.
void ReadHistoryRecords(std::string_view data,
                        const std::function<void(std::int32_t, std::string_view)>& entry);

// Appends one record to `out`.
void AppendHistoryRecord(std::string& out, std::int32_t kind, std::string_view text);

// `text` up to its first NUL and at most `maxBytes` long, cut before a
// character that would not fit whole (code page characters).
std::string_view CutToWholeCharacters(std::string_view text, std::size_t maxBytes);

}  // namespace talve
