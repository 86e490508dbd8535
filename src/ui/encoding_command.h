// The menu item "文字コードを自動判別(&A)" of the main dialog: whether the
// walk decides each file's encoding, kept in the per-user settings.
#pragma once

namespace talve {

class SearchDialog;

// At start-up: the stored setting becomes the process's switch and the
// item's check mark.
void LoadAutoEncodingSetting(SearchDialog& dialog);
// The item was chosen (its check mark already flipped): the switch follows at
// once and the setting is saved; a failed save is told, the switch stays.
void OnAutoEncodingCommand(SearchDialog& dialog);

}  // namespace talve
