#include "settings_boxes.h"

#include <algorithm>

#include "dialog_template.h"
#include "option_boxes.h"

namespace talve {
namespace {

void AppendEntries(DialogControls& boxes, int id, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) boxes.InsertListEntry(id, -1, text, 0);
}

std::vector<std::string> Entries(DialogControls& boxes, int id, int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(boxes.ListText(id, i));
  return texts;
}

}  // namespace

void PutHistories(const Histories& histories, DialogControls& boxes) {
  AppendEntries(boxes, kIdSearchString, histories.search);
  AppendEntries(boxes, kIdReplaceString, histories.replace);
  AppendEntries(boxes, kIdPathBox, histories.paths);
  // Bottom-up, each at the top, so that they come back above the built-in entries.
  for (auto app = histories.apps.rbegin(); app != histories.apps.rend(); ++app) {
    boxes.InsertListEntry(kIdAppBox, 0, *app, 0);
  }
}

Histories TakeHistories(DialogControls& boxes) {
  if (boxes.ListCount(kIdPathBox) > 0 && boxes.ListData(kIdPathBox, 0) != 0) {
    boxes.DeleteListEntry(kIdPathBox, 0);  // the current folder is no history
  }
  const int builtIns = static_cast<int>(BuiltInAppEntries().size());
  Histories histories;
  histories.search = Entries(boxes, kIdSearchString, boxes.ListCount(kIdSearchString));
  histories.replace = Entries(boxes, kIdReplaceString, boxes.ListCount(kIdReplaceString));
  histories.paths = Entries(boxes, kIdPathBox, boxes.ListCount(kIdPathBox));
  histories.apps = Entries(boxes, kIdAppBox, std::max(0, boxes.ListCount(kIdAppBox) - builtIns));
  return histories;
}

void TakeSettingsFromBoxes(DialogControls& boxes, SettingsRecord& record) {
  SetRecordText(record.fileMaskText, boxes.Text(kIdFileMask));
  SetRecordText(record.exclusionText, boxes.Text(kIdExclusionText));
  std::uint32_t flags = 0;
  for (const OptionBox& box : kOptionBoxes) {
    flags = WithOption(flags, box.flag, IsChecked(boxes.CheckState(box.id)));
  }
  record.optionFlags = flags;
}

}  // namespace talve
