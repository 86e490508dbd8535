// The checkable items of the File menu that each keep a switch of their own:
// "文字コードを自動判別(&A)", "前後の行を表示(&C)", "圧縮ファイルの中も検索(&Z)"
// and "正規表現で置換(&R)".
#pragma once

#include <cstdint>

namespace talve {

class SearchDialog;

// The lines "前後の行を表示(&C)" sets when it is checked.
inline constexpr std::uint32_t kDefaultContextLines = 3;

// At start-up: each stored value becomes the one in use and its item's check
// mark (checked for any value but 0).
void LoadMenuSwitches(SearchDialog& dialog);
// When `command` is one of the items (its check mark already flipped): the
// switch follows at once, checked to its item's value and unchecked to 0, and
// is saved; a failed save is told, and the choice stays for this run. False
// for any other command.
bool OnMenuSwitchCommand(SearchDialog& dialog, int command);

}  // namespace talve
