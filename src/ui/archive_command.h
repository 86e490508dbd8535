// The menu item "圧縮ファイルの中も検索(&Z)" of the main dialog: whether a
// search looks inside compressed files and archives, kept in the per-user
// settings.
#pragma once

namespace talve {

class SearchDialog;

// At start-up: the stored setting becomes the process's switch and the
// item's check mark.
void LoadSearchArchivesSetting(SearchDialog& dialog);
// The item was chosen (its check mark already flipped): the switch follows at
// once and the setting is saved; a failed save is told, the switch stays.
void OnSearchArchivesCommand(SearchDialog& dialog);

}  // namespace talve
