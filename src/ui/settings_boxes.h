// Between the dialog's boxes and the stored settings: which box each field of
// the record and each history list comes from and goes back to. Works through
// DialogControls, so it runs without a window in tests.
#pragma once

#include "dialog_port.h"
#include "history_list.h"
#include "settings_record.h"

namespace talve {

// Puts the stored histories into their boxes: appended to boxes 1040, 1041
// and 1019 (as history entries, item data 0), and into box 1023 above its
// built-in entries.
void PutHistories(const Histories& histories, DialogControls& boxes);
// The histories the boxes hold: the path box loses its current-folder entry
// first (it is no history); of box 1023 only the entries above the built-in
// ones count.
Histories TakeHistories(DialogControls& boxes);
// Takes the file-mask and exclusion texts and the check marks into `record`.
// A disabled box still counts by its check mark.
void TakeSettingsFromBoxes(DialogControls& boxes, SettingsRecord& record);

}  // namespace talve
