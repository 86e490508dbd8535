/*
 * Moves a text to the front of a box's list.
 */
#include "box_history.h"

namespace talve {

void PushHistory(DialogControls& dialog, int id, const std::string& text) {
  int existing = dialog.FindListEntryIgnoringCase(id, text);
  if (existing >= 0) dialog.DeleteListEntry(id, existing);
  dialog.InsertListEntry(id, 0, text, 0);
  if (dialog.ListCount(id) > kMaxHistoryEntries) {
    // Index 32 is the 33rd entry, pushed past the limit.
    dialog.DeleteListEntry(id, kMaxHistoryEntries);
  }
  dialog.SelectListEntry(id, 0);
}

}  // namespace talve
