#include "core/memory_dialog.h"

#include <strings.h>

namespace talve {

MemoryDialog::MemoryDialog() = default;

MemoryDialog::~MemoryDialog() { JoinWorker(); }

void MemoryDialog::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

int MemoryDialog::CheckState(int id) {
  std::lock_guard lock(mutex_);
  auto found = checks.find(id);
  return found == checks.end() ? kCheckUnchecked : found->second;
}

void MemoryDialog::SetCheckState(int id, int state) {
  std::lock_guard lock(mutex_);
  checks[id] = state;
}

void MemoryDialog::EnableControl(int id, bool enabledNow) {
  std::lock_guard lock(mutex_);
  enabled[id] = enabledNow;
}

bool MemoryDialog::IsControlEnabled(int id) {
  std::lock_guard lock(mutex_);
  auto found = enabled.find(id);
  return found == enabled.end() || found->second;
}

std::string MemoryDialog::Text(int id) {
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

void MemoryDialog::SetText(int id, const std::string& text) {
  std::lock_guard lock(mutex_);
  texts[id] = text;
}

int MemoryDialog::ListCount(int id) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(lists[id].size());
}

std::string MemoryDialog::ListText(int id, int index) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  return index >= 0 && index < static_cast<int>(list.size()) ? list[index].text : std::string();
}

std::int64_t MemoryDialog::ListData(int id, int index) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  return index >= 0 && index < static_cast<int>(list.size()) ? list[index].data : -1;
}

void MemoryDialog::SetListData(int id, int index, std::int64_t data) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  if (index >= 0 && index < static_cast<int>(list.size())) list[index].data = data;
}

void MemoryDialog::InsertListEntry(int id, int index, const std::string& text,
                                   std::int64_t data) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
  list.insert(list.begin() + index, ListEntry{text, data});
}

void MemoryDialog::DeleteListEntry(int id, int index) {
  std::lock_guard lock(mutex_);
  auto& list = lists[id];
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + index);
  int& selected = listSelection[id];
  if (selected == index) selected = -1;
  else if (selected > index) --selected;
}

int MemoryDialog::FindListEntryExact(int id, const std::string& text) {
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

int MemoryDialog::SelectedListIndex(int id) {
  std::lock_guard lock(mutex_);
  auto found = listSelection.find(id);
  return found == listSelection.end() ? -1 : found->second;
}

void MemoryDialog::SelectListEntry(int id, int index) {
  std::lock_guard lock(mutex_);
  listSelection[id] = index;
}

void MemoryDialog::SetStatusText(int part, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (part == 0 || part == 1) statusText[part] = text;
}

void MemoryDialog::SetTitle(const std::string& text) {
  std::lock_guard lock(mutex_);
  title = text;
}

void MemoryDialog::SetFocus(int id) {
  std::lock_guard lock(mutex_);
  focus = id;
}

MessageAnswer MemoryDialog::ShowMessage(const std::string& text, const std::string& caption,
                                        MessageIcon icon, MessageButtons buttons,
                                        bool systemModal, const std::string& details) {
  ShownMessage shown{text, caption, icon, buttons, systemModal, details};
  {
    std::lock_guard lock(mutex_);
    messages.push_back(shown);
  }
  if (answerMessage) return answerMessage(shown);
  return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

void MemoryDialog::EnableInputs(bool idle) {
  std::lock_guard lock(mutex_);
  enableInputsCalls.push_back(idle);
  for (int id : {kIdSearch, kIdSearchString, kIdFileMask, kIdSubfolders, kIdOneHit, kIdExclude,
                 kIdBinary, kIdExclusionText, kIdFolderList, kIdDriveBox, kIdPathBox}) {
    enabled[id] = idle;
  }
  enabled[kIdStop] = !idle;
}

void MemoryDialog::ClearResults() {
  std::lock_guard lock(mutex_);
  results.clear();
}

int MemoryDialog::ResultCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(results.size());
}

ResultTag MemoryDialog::ResultTagAt(int index) {
  std::lock_guard lock(mutex_);
  return index >= 0 && index < static_cast<int>(results.size()) ? results[index].tag : 0;
}

void MemoryDialog::SelectResult(int index) {
  std::lock_guard lock(mutex_);
  selections.push_back(index);
}

void MemoryDialog::StartWorker(std::function<void()> body) {
  JoinWorker();
  if (threadedWorkers) {
    worker_ = std::thread(std::move(body));
  } else {
    body();
  }
}

void MemoryDialog::RequestClose() {
  std::lock_guard lock(mutex_);
  ++closeRequests;
}

void MemoryDialog::AbortProgram() {
  std::lock_guard lock(mutex_);
  ++aborts;
}

void MemoryDialog::DeleteResult(int index) {
  std::lock_guard lock(mutex_);
  if (index >= 0 && index < static_cast<int>(results.size())) {
    results.erase(results.begin() + index);
  }
}

void MemoryDialog::AddResultLine(std::string line, ResultTag tag) {
  std::lock_guard lock(mutex_);
  results.push_back(ResultLine{std::move(line), tag});
  if (onResultLine) onResultLine(results.back());
}

void MemoryDialog::SetProgressText(std::string_view text) {
  std::lock_guard lock(mutex_);
  statusText[0] = std::string(text);
}

}  // namespace talve
