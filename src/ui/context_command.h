// The menu item "前後の行を表示(&C)" of the main dialog: how many lines before
// and after a hit the line viewer shows, kept in the per-user settings as the
// DWORD value "ContextLines" beside (never inside) the "Config" record.
#pragma once

#include <cstdint>

namespace talve {

class SearchDialog;

// The lines the item sets when it is checked.
inline constexpr std::uint32_t kDefaultContextLines = 3;

// The lines shown on either side of a hit from now on; 0: the viewer shows
// the line alone.
std::uint32_t ContextLines();
void SetContextLines(std::uint32_t lines);

// At start-up: the stored value (0 when there is none) becomes the number
// the viewer uses and the item's check mark.
void LoadContextLinesSetting(SearchDialog& dialog);
// The item was chosen (its check mark already flipped): checked sets
// kDefaultContextLines, unchecked 0, at once, and the value is saved; a failed
// save is told, the number stays for this run.
void OnContextLinesCommand(SearchDialog& dialog);

}  // namespace talve
