// The input histories kept in the combo boxes' own lists, newest first.
#pragma once

#include <string>

#include "dialog_port.h"

namespace talve {

inline constexpr int kMaxHistoryEntries = 32;

// Puts `text` at the top of box `id`'s history: an equal entry (ASCII case
// ignored) goes, the newest spelling comes first, at most 32 entries stay, and
// the top entry is selected.
void PushHistory(DialogControls& dialog, int id, const std::string& text);

}  // namespace talve
