// What the keys of the results list and the folder list do, decided from the
// list's state before the key alone, and the status text of a selected hit.
#pragma once

#include <cstdint>
#include <string>

#include "search_state.h"

namespace talve {

// Virtual-key codes of the keys the dialog takes over.
inline constexpr int kVkSpace = 0x20;
inline constexpr int kVkPageUp = 0x21;
inline constexpr int kVkPageDown = 0x22;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkDown = 0x28;
inline constexpr int kVkDelete = 0x2E;
inline constexpr int kVkV = 0x56;
inline constexpr int kVkF7 = 0x76;

inline constexpr int kFolderListPageSize = 7;

enum class KeyList { Results, Folders };

// The list as the key finds it.
struct KeyListState {
  KeyList list = KeyList::Results;
  bool enabled = true;
  int count = 0;               // lines in the list
  int selected = -1;           // -1 when no line is selected
  int pageSize = 0;            // the results list's page size; the folder list's is fixed
  bool deleteAllowed = false;  // no job runs and hitCount is not 0
};

enum class KeyAction {
  None,           // nothing besides what `handled` says
  OpenHit,        // Space on the results list
  ActivateEntry,  // Space on the folder list
  Move,           // select `target`, first making it the top line when `toTop`
  DeleteLine,     // take the selected line out of the results
  ShowLine,       // show the selected line in the line viewer
};

struct KeyStep {
  KeyAction action = KeyAction::None;
  bool handled = false;     // true: the list does nothing more with the key
  int target = -1;          // Move: the line to select, -1 for none
  bool toTop = false;       // Move: make `target` the top visible line first
  bool showStatus = false;  // Move: show the newly selected hit afterwards
};

// The step for `virtualKey` on a list in `state`. A disabled or empty list
// leaves every key to the list itself.
KeyStep KeyStepFor(int virtualKey, const KeyListState& state);

// The line to select once line `deleted` is gone and `remaining` lines are
// left: the one that moved into its place, else the new last; -1 for none.
int SelectionAfterDelete(int deleted, int remaining);

// The status text of a selected hit in `file`, in the code page: its path
// and " [N行目]" for a text hit (any line number), followed by " " and the
// encoding's name when the file is not in the system's code page
// (ShowsEncoding); the path alone for a binary hit (line number 0). The path
// is never cut.
std::string HitStatusText(const FoundFile& file, std::uint32_t lineNumber);

}  // namespace talve
