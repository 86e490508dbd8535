// The menu item "正規表現で置換(&R)" of the main dialog: whether Replace
// follows a regular-expression search, kept in the per-user settings.
#pragma once

namespace talve {

class SearchDialog;

// At start-up: the stored setting becomes the process's switch and the
// item's check mark.
void LoadRegexReplaceSetting(SearchDialog& dialog);
// The item was chosen (its check mark already flipped): the switch follows
// for the next search and the setting is saved; a failed save is told, the
// switch stays.
void OnRegexReplaceCommand(SearchDialog& dialog);

}  // namespace talve
