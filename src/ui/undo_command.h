// The menu command "置換を元に戻す(&U)" of the main dialog.
#pragma once

namespace talve {

class SearchDialog;
struct SearchState;

// Undoes the last replace run that has not been undone, refused while any
// job of the dialog runs (also one that has not yet said what it is).
void OnUndoCommand(SearchDialog& dialog, SearchState& state);

}  // namespace talve
