#include "encoding_command.h"

#include <QAction>

#include <string>

#include "codepage.h"
#include "dialog_template.h"
#include "encoding_switch.h"
#include "registry_store.h"
#include "search_dialog.h"
#include "settings_record.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

std::string SaveFailureMessage() {
  std::string text = Utf8ToCodePage(
      "文字コードを自動判別する設定を保存できませんでした。\n"
      "プログラムを終了するまでは、選んだ設定で検索します。");
  // The path goes in as bytes.
  const std::string& file = RegistryStore::CurrentUser().FilePath();
  if (!file.empty()) text += "\n" + file;
  return text;
}

}  // namespace

void LoadAutoEncodingSetting(SearchDialog& dialog) {
  const bool on = EncodingDetectionSetting(kSettingsKeyPath);
  SetEncodingDetection(on);
  dialog.MenuAction(kCmdAutoEncoding)->setChecked(on);
}

void OnAutoEncodingCommand(SearchDialog& dialog) {
  const bool on = dialog.MenuAction(kCmdAutoEncoding)->isChecked();
  SetEncodingDetection(on);
  if (SaveEncodingDetectionSetting(kSettingsKeyPath, on)) return;
  dialog.Port().ShowMessage(SaveFailureMessage(), "", MessageIcon::Warning, MessageButtons::Ok,
                            false);
}

}  // namespace talve
