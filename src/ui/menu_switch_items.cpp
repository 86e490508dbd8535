#include "menu_switch_items.h"

#include <QAction>

#include <string>

#include "codepage.h"
#include "dialog_template.h"
#include "menu_switches.h"
#include "registry_store.h"
#include "search_dialog.h"
#include "settings_key.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

struct MenuSwitchItem {
  int command;
  MenuSwitch& (*menuSwitch)();
  std::uint32_t checkedValue;
  // The failure message's parts, in UTF-8: what the setting does, and what
  // goes on as chosen until the program ends.
  const char* what;
  const char* goesOn;
};

constexpr MenuSwitchItem kItems[] = {
    {kCmdAutoEncoding, AutoEncodingSwitch, 1, "文字コードを自動判別する", "検索します"},
    {kCmdContextLines, ContextLinesSwitch, kDefaultContextLines, "前後の行を表示する",
     "表示します"},
    {kCmdSearchArchives, SearchArchivesSwitch, 1, "圧縮ファイルの中も検索する", "検索します"},
    {kCmdRegexReplace, RegexReplaceSwitch, 1, "正規表現で置換する", "検索します"},
};

std::string SaveFailureMessage(const MenuSwitchItem& item) {
  std::string text =
      Utf8ToCodePage(std::string(item.what) + "設定を保存できませんでした。\n" +
                     "プログラムを終了するまでは、選んだ設定で" + item.goesOn + "。");
  // The path goes in as bytes.
  const std::string& file = RegistryStore::CurrentUser().FilePath();
  if (!file.empty()) text += "\n" + file;
  return text;
}

}  // namespace

void LoadMenuSwitches(SearchDialog& dialog) {
  for (const MenuSwitchItem& item : kItems) {
    MenuSwitch& menuSwitch = item.menuSwitch();
    const std::uint32_t value = menuSwitch.Stored(kSettingsKeyPath);
    menuSwitch.Set(value);
    dialog.MenuAction(item.command)->setChecked(value != 0);
  }
}

bool OnMenuSwitchCommand(SearchDialog& dialog, int command) {
  for (const MenuSwitchItem& item : kItems) {
    if (item.command != command) continue;
    const std::uint32_t value = dialog.MenuAction(command)->isChecked() ? item.checkedValue : 0;
    MenuSwitch& menuSwitch = item.menuSwitch();
    menuSwitch.Set(value);
    if (!menuSwitch.Save(kSettingsKeyPath, value)) {
      dialog.Port().ShowMessage(SaveFailureMessage(item), "", MessageIcon::Warning,
                                MessageButtons::Ok, false);
    }
    return true;
  }
  return false;
}

}  // namespace talve
