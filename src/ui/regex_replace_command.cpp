#include "regex_replace_command.h"

#include <QAction>

#include <string>

#include "codepage.h"
#include "dialog_template.h"
#include "regex_replace_switch.h"
#include "registry_store.h"
#include "search_dialog.h"
#include "settings_record.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

std::string SaveFailureMessage() {
  std::string text = Utf8ToCodePage(
      "正規表現で置換する設定を保存できませんでした。\n"
      "プログラムを終了するまでは、選んだ設定で検索します。");
  // The path goes in as bytes.
  const std::string& file = RegistryStore::CurrentUser().FilePath();
  if (!file.empty()) text += "\n" + file;
  return text;
}

}  // namespace

void LoadRegexReplaceSetting(SearchDialog& dialog) {
  const bool on = RegexReplaceSetting(kSettingsKeyPath);
  SetRegexReplace(on);
  dialog.MenuAction(kCmdRegexReplace)->setChecked(on);
}

void OnRegexReplaceCommand(SearchDialog& dialog) {
  const bool on = dialog.MenuAction(kCmdRegexReplace)->isChecked();
  SetRegexReplace(on);
  if (SaveRegexReplaceSetting(kSettingsKeyPath, on)) return;
  dialog.Port().ShowMessage(SaveFailureMessage(), "", MessageIcon::Warning, MessageButtons::Ok,
                            false);
}

}  // namespace talve
