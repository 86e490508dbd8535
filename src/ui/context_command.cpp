#include "context_command.h"

#include <QAction>

#include <atomic>
#include <string>

#include "codepage.h"
#include "dialog_template.h"
#include "registry_store.h"
#include "search_dialog.h"
#include "settings_key.h"
#include "widget_dialog_port.h"

namespace talve {
namespace {

constexpr const char* kContextLinesValue = "ContextLines";

std::atomic<std::uint32_t> gContextLines{0};

std::string SaveFailureMessage() {
  std::string text = Utf8ToCodePage(
      "前後の行を表示する設定を保存できませんでした。\n"
      "プログラムを終了するまでは、選んだ設定で表示します。");
  // The path goes in as bytes.
  const std::string& file = RegistryStore::CurrentUser().FilePath();
  if (!file.empty()) text += "\n" + file;
  return text;
}

}  // namespace

std::uint32_t ContextLines() { return gContextLines.load(); }

void SetContextLines(std::uint32_t lines) { gContextLines.store(lines); }

void LoadContextLinesSetting(SearchDialog& dialog) {
  const std::uint32_t lines = DwordSetting(kSettingsKeyPath, kContextLinesValue, 0);
  SetContextLines(lines);
  dialog.MenuAction(kCmdContextLines)->setChecked(lines != 0);
}

void OnContextLinesCommand(SearchDialog& dialog) {
  const std::uint32_t lines =
      dialog.MenuAction(kCmdContextLines)->isChecked() ? kDefaultContextLines : 0;
  SetContextLines(lines);
  if (SaveDwordSetting(kSettingsKeyPath, kContextLinesValue, lines)) return;
  dialog.Port().ShowMessage(SaveFailureMessage(), "", MessageIcon::Warning, MessageButtons::Ok,
                            false);
}

}  // namespace talve
