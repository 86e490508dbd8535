#include "headless_dialog.h"

#include <strings.h>

#include "busy_state.h"

namespace talve {

int HeadlessDialog::ResultCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(results.size());
}

int HeadlessDialog::CheckState(int id) {
  std::lock_guard lock(mutex_);
  auto found = checks.find(id);
  return found == checks.end() ? kCheckUnchecked : found->second;
}

void HeadlessDialog::SetCheckState(int id, int state) {
  std::lock_guard lock(mutex_);
  checks[id] = state;
}

void HeadlessDialog::EnableControl(int id, bool enabledNow) {
  std::lock_guard lock(mutex_);
  enabled[id] = enabledNow;
}

bool HeadlessDialog::IsControlEnabled(int id) {
  std::lock_guard lock(mutex_);
  auto found = enabled.find(id);
  return found == enabled.end() || found->second;
}

std::string HeadlessDialog::Text(int id) {
  std::lock_guard lock(mutex_);
  auto list = lists.find(id);
  auto selected = listSelection.find(id);
  // A drop-down list without typing shows its selected entry.
  if (id == kIdPathBox || id == kIdDriveBox) {
    if (list != lists.end() && selected != listSelection.end() && selected->second >= 0 &&
        selected->second < static_cast<int>(list->second.size())) {
      return list->second[selected->second].text;
    }
    return {};
  }
  auto found = texts.find(id);
  return found == texts.end() ? std::string() : found->second;
}

void HeadlessDialog::SetText(int id, const std::string& text) {
  std::lock_guard lock(mutex_);
  texts[id] = text;
}

int HeadlessDialog::ListCount(int id) {
  std::lock_guard lock(mutex_);
  // The results list's entries are its lines, each with its hit.
  if (id == kIdResults) return static_cast<int>(results.size());
  return static_cast<int>(lists[id].size());
}

std::string HeadlessDialog::ListText(int id, int index) {
  std::lock_guard lock(mutex_);
  if (id == kIdResults) {
    return index >= 0 && index < static_cast<int>(results.size()) ? results[index].text
                                                                  : std::string();
  }
  auto& list = lists[id];
  return index >= 0 && index < static_cast<int>(list.size()) ? list[index].text : std::string();
}

std::int64_t HeadlessDialog::ListData(int id, int index) {
  std::lock_guard lock(mutex_);
  if (id == kIdResults) return -1;  // its lines' hits: ResultHit
  auto& list = lists[id];
  return index >= 0 && index < static_cast<int>(list.size()) ? list[index].data : -1;
}

void HeadlessDialog::SetListData(int id, int index, std::int64_t data) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  if (index >= 0 && index < static_cast<int>(list.size())) list[index].data = data;
}

void HeadlessDialog::InsertListEntry(int id, int index, const std::string& text,
                                     std::int64_t data) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
  list.insert(list.begin() + index, ListEntry{text, data});
}

void HeadlessDialog::DeleteListEntry(int id, int index) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + index);
  int& selected = listSelection[id];
  if (selected == index)
    selected = -1;
  else if (selected > index)
    --selected;
}

int HeadlessDialog::FindListEntryIgnoringCase(int id, const std::string& text) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].text.size() == text.size() &&
        strncasecmp(list[i].text.c_str(), text.c_str(), text.size()) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int HeadlessDialog::SelectedListIndex(int id) {
  std::lock_guard lock(mutex_);
  auto found = listSelection.find(id);
  return found == listSelection.end() ? -1 : found->second;
}

void HeadlessDialog::SelectListEntry(int id, int index) {
  std::lock_guard lock(mutex_);
  listSelection[id] = index;
}

void HeadlessDialog::SetStatusText(StatusPart part, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (part == kStatusProgress || part == kStatusCounts) statusText[part] = text;
}

void HeadlessDialog::SetTitle(const std::string& text) {
  std::lock_guard lock(mutex_);
  title = text;
}

MessageAnswer HeadlessDialog::ShowMessage(const std::string& text, const std::string& caption,
                                          MessageIcon icon, MessageButtons buttons,
                                          bool systemModal, const std::string& details) {
  if (answerMessage) {
    return answerMessage(ShownMessage{text, caption, icon, buttons, systemModal, details});
  }
  return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void HeadlessDialog::EnableInputs(bool idle) {
  std::lock_guard lock(mutex_);
  const BusyConditions conditions{regexAvailable, IsChecked(CheckState(kIdBinary)),
                                  IsChecked(CheckState(kIdRegex))};
  for (const ControlEnable& control : InputStates(idle, conditions)) {
    enabled[control.id] = control.enabled;
  }
}

void HeadlessDialog::EnableReplace(bool enabledNow) { EnableControl(kIdReplace, enabledNow); }

void HeadlessDialog::EnableBackup(bool enabledNow) { EnableControl(kIdBackup, enabledNow); }

bool HeadlessDialog::MessageAtEndChecked() { return IsChecked(CheckState(kIdMessageAtEnd)); }

void HeadlessDialog::ClearResults() {
  std::lock_guard lock(mutex_);
  results.clear();
}

std::vector<Hit> HeadlessDialog::ResultHits() {
  std::lock_guard lock(mutex_);
  std::vector<Hit> hits;
  hits.reserve(results.size());
  for (const ResultLine& line : results) hits.push_back(line.hit);
  return hits;
}

std::optional<Hit> HeadlessDialog::ResultHit(int index) {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(results.size())) return std::nullopt;
  return results[static_cast<std::size_t>(index)].hit;
}

void HeadlessDialog::AddResultLine(std::string_view line, const Hit& hit) {
  std::lock_guard lock(mutex_);
  if (!keepResults) {
    if (onResultLine) onResultLine(ResultLine{std::string(line), hit});
    return;
  }
  results.push_back(ResultLine{std::string(line), hit});
  if (onResultLine) onResultLine(results.back());
}

void HeadlessDialog::SetProgressText(std::string_view text) {
  std::lock_guard lock(mutex_);
  statusText[kStatusProgress] = std::string(text);
}

}  // namespace talve
