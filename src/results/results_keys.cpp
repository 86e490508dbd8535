#include "results_keys.h"

#include <algorithm>

#include "codepage.h"
#include "file_encoding.h"
#include "string_table.h"

namespace talve {
namespace {

KeyStep MoveTo(int target, bool toTop, bool status) {
  return KeyStep{KeyAction::Move, true, target, toTop, status};
}

constexpr KeyStep kHandledOnly{KeyAction::None, true};
constexpr KeyStep kListsOwn{};

}  // namespace

KeyStep KeyStepFor(int virtualKey, const KeyListState& state) {
  if (!state.enabled || state.count <= 0) return kListsOwn;
  const bool results = state.list == KeyList::Results;
  const int page = results ? state.pageSize : kFolderListPageSize;
  const int c = state.selected;
  const int last = state.count - 1;
  switch (virtualKey) {
    case kVkSpace:
      return {results ? KeyAction::OpenHit : KeyAction::ActivateEntry, true};
    case kVkPageUp:
      return MoveTo(std::max(c - page, 0), true, results);
    case kVkPageDown:
      // Only the upper end is bounded: with no selection and a page of 0 or
      // less, nothing ends up selected.
      return MoveTo(std::min(c + page, last), true, results);
    case kVkUp:
      return c > 0 ? MoveTo(c - 1, false, results) : kHandledOnly;
    case kVkDown:
      return c + 1 < state.count ? MoveTo(c + 1, false, results) : kHandledOnly;
    case kVkDelete:
      if (results && state.deleteAllowed && c >= 0) return {KeyAction::DeleteLine, false};
      return kListsOwn;
    case kVkV:
    case kVkF7:
      if (results && c >= 0) return {KeyAction::ShowLine, false};
      return kListsOwn;
    default:
      return kListsOwn;
  }
}

int SelectionAfterDelete(int deleted, int remaining) {
  if (remaining <= 0) return -1;
  return std::min(deleted, remaining - 1);
}

std::string HitStatusText(const FoundFile& file, std::uint32_t lineNumber) {
  if (lineNumber == 0) return file.path;
  std::string text = file.path + " [" + std::to_string(lineNumber) + CodePageText("行目]");
  if (ShowsEncoding(file.encoding, CurrentCodePage())) {
    text += ' ';
    text += EncodingName(file.encoding);  // ASCII: the same bytes in every code page
  }
  return text;
}

}  // namespace talve
