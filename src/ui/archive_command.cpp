#include "archive_command.h"

#include <QAction>

#include <string>

#include "archive_switch.h"
#include "codepage.h"
#include "dialog_template.h"
#include "registry_store.h"
#include "search_dialog.h"
#include "settings_key.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

std::string SaveFailureMessage() {
  std::string text = Utf8ToCodePage(
      "圧縮ファイルの中も検索する設定を保存できませんでした。\n"
      "プログラムを終了するまでは、選んだ設定で検索します。");
  // The path goes in as bytes.
  const std::string& file = RegistryStore::CurrentUser().FilePath();
  if (!file.empty()) text += "\n" + file;
  return text;
}

}  // namespace

void LoadSearchArchivesSetting(SearchDialog& dialog) {
  const bool on = SearchArchivesSetting(kSettingsKeyPath);
  SetSearchArchives(on);
  dialog.MenuAction(kCmdSearchArchives)->setChecked(on);
}

void OnSearchArchivesCommand(SearchDialog& dialog) {
  const bool on = dialog.MenuAction(kCmdSearchArchives)->isChecked();
  SetSearchArchives(on);
  if (SaveSearchArchivesSetting(kSettingsKeyPath, on)) return;
  dialog.Port().ShowMessage(SaveFailureMessage(), "", MessageIcon::Warning, MessageButtons::Ok,
                            false);
}

}  // namespace talve
