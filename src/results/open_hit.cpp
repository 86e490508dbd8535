#include "open_hit.h"

#include <strings.h>

#include <cstring>
#include <optional>

#include "codepage.h"
#include "history_list.h"
#include "member_copies.h"
#include "mime_associations.h"
#include "registry_key.h"
#include "settings_store.h"
#include "string_table.h"

namespace talve {
namespace {

constexpr std::string_view kOpenCommandKey = "\\shell\\open\\command";
constexpr std::string_view kHidemaru = "hidemaru.exe";

struct EditorTemplate {
  const char* program;
  const char* appTemplate;
};

// Each with the line option its own documentation gives, most common first.
constexpr EditorTemplate kLineJumpingEditors[] = {
    {"code", "code -g %f:%l"}, {"gedit", "gedit +%l %f"},
    {"kate", "kate -l %l %f"}, {"subl", "subl %f:%l"},
    {"gvim", "gvim +%l %f"},   {"emacs", "emacs +%l %f"},
    {"geany", "geany +%l %f"}, {"mousepad", "mousepad --line=%l %f"},
    {"pluma", "pluma +%l %f"},
};

// The default value of a key as text: up to its first NUL, whatever its type
// (so environment references stay unexpanded); nothing when it has none.
std::optional<std::string> DefaultValueText(RegistryKey& key) {
  const std::int32_t size = key.QueryValue(nullptr, kRegSz, nullptr, 0);
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 &&
      key.QueryValue(nullptr, kRegSz, bytes.data(), static_cast<std::uint32_t>(size)) != size) {
    return std::nullopt;
  }
  bytes.resize(std::strlen(bytes.c_str()));
  return bytes;
}

// The default value of the classes-root key `keyPath`, or nothing when there
// is no such key. The per-user store's Software\Classes comes first; a user
// key without a default value leaves the desktop's value, `desktopValue()`,
// in view.
template <typename DesktopValue>
std::optional<std::string> ClassesRootValue(const std::string& keyPath,
                                            const DesktopValue& desktopValue) {
  const std::string userPath =
      keyPath.empty() ? "Software\\Classes" : "Software\\Classes\\" + keyPath;
  RegistryKey key;
  if (key.Open(RegistryRoot::CurrentUser, userPath.c_str())) {
    if (std::optional<std::string> value = DefaultValueText(key)) return value;
    return desktopValue().value_or(std::string());
  }
  return desktopValue();
}

// The class name of the hit's file: its extension's key, where the desktop
// answers for the file itself when the extension tells it nothing.
std::optional<std::string> HitClassName(std::string_view path) {
  const std::string extension(HitExtension(path));
  return ClassesRootValue(extension,
                          [&] { return DesktopClassOfFile(std::string(path), extension); });
}

std::optional<std::string> ClassesRootValue(const std::string& keyPath) {
  return ClassesRootValue(keyPath, [&] { return DesktopClassesValue(keyPath); });
}

// The stored command made into words: with hidemaru.exe the program alone,
// its jump option and the path; otherwise the first "%1" filled in.
CommandWords CommandFromStored(const std::string& stored, std::string_view path,
                               std::uint32_t lineNumber) {
  std::string lowered = stored;
  LowerAscii(lowered);
  const std::size_t program = FindMultibyte(lowered, kHidemaru);
  if (program != std::string::npos) {
    // A quoted program path keeps its closing quote: the cut is at the first
    // space after the match.
    const std::size_t space = lowered.find(' ', program);
    CommandWords words = SplitCommandLine(std::string_view(lowered).substr(0, space));
    words.push_back("/J" + std::to_string(lineNumber) + ":0");
    words.emplace_back(path);
    return words;
  }
  CommandWords words = SplitCommandLine(stored);
  FillPlaceholder(words, "%1", path);
  return words;
}

// CB_FINDSTRINGEXACT from entry 1 on, wrapping round to entry 0.
int FindAppEntry(DialogControls& boxes, const std::string& text, int count) {
  for (int step = 1; step <= count; ++step) {
    const int index = step % count;
    const std::string entry = boxes.ListText(kIdAppBox, index);
    if (entry.size() == text.size() && strncasecmp(entry.c_str(), text.c_str(), text.size()) == 0) {
      return index;
    }
  }
  return -1;
}

}  // namespace

std::string HitFolder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(0, slash));
}

std::string_view HitExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot);
}

bool IsAssociatedAppEntry(std::string_view boxText) {
  const std::size_t start = boxText.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string_view word = boxText.substr(start, boxText.find(' ', start) - start);
  return word == LoadString(MessageId::kAssociatedApp);
}

CommandWords ExpandAppCommand(std::string_view appTemplate, std::string_view path,
                              std::uint32_t lineNumber) {
  CommandWords words = SplitCommandLine(appTemplate);
  FillPlaceholder(words, "%d", HitFolder(path));
  FillPlaceholder(words, "%f", path);
  FillPlaceholder(words, "%l", std::to_string(lineNumber));
  return words;
}

CommandWords AssociatedCommand(std::string_view path, std::uint32_t lineNumber) {
  const std::optional<std::string> className = HitClassName(path);
  if (!className) return {std::string(path)};
  const std::optional<std::string> stored =
      ClassesRootValue(*className + std::string(kOpenCommandKey));
  if (!stored) return {std::string(path)};
  return CommandFromStored(*stored, path, lineNumber);
}

void RememberAppCommand(DialogControls& boxes, SettingsRecord& record) {
  const std::string text = boxes.Text(kIdAppBox);
  const int count = boxes.ListCount(kIdAppBox);
  const int found = FindAppEntry(boxes, text, count);
  // A built-in entry keeps its place: the list and its selection stay.
  if (found < 0 || found < count - kBuiltInAppEntries) {
    if (found >= 0) boxes.DeleteListEntry(kIdAppBox, found);
    boxes.InsertListEntry(kIdAppBox, 0, text, 0);
    if (boxes.ListCount(kIdAppBox) > kMaxAppEntries) {
      boxes.DeleteListEntry(kIdAppBox, kMaxAppUserEntries);
    }
    boxes.SelectListEntry(kIdAppBox, 0);
  }
  const std::string fitted = CutAtCharBoundary(text, kRecordTextSize - 1);
  std::memset(record.appCommand, 0, sizeof record.appCommand);
  std::memcpy(record.appCommand, fitted.data(), fitted.size());
}

void OpenHit(SearchState& state, DialogPort& dialog, SettingsRecord& record,
             const ProgramStarter& start) {
  if (state.runState.load() == RunState::Replacing) return;
  const std::string boxText = dialog.Text(kIdAppBox);
  const int selected = dialog.SelectedListIndex(kIdResults);
  if (selected < 0) return;
  const std::optional<Hit> hit = dialog.ResultHit(selected);
  if (!hit ||
      hit->file >= static_cast<std::uint32_t>(state.foundCount.load(std::memory_order_acquire))) {
    return;  // a line whose file the table does not hold names nothing to open
  }
  const FoundFile& found = state.foundFiles[hit->file];
  // A member has no file of its own: the program opens a private copy.
  const std::string path = found.member.Packed()
                               ? MemberCopies::Instance().CopyOf(
                                     found.member.archive, found.member.index, found.member.name)
                               : found.path;
  if (path.empty()) {
    dialog.ShowMessage(LoadString(MessageId::kMemberCopyFailed), "", MessageIcon::Warning,
                       MessageButtons::Ok, false);
    return;
  }
  const std::uint32_t lineNumber = hit->line;
  const CommandWords command = IsAssociatedAppEntry(boxText)
                                   ? AssociatedCommand(path, lineNumber)
                                   : ExpandAppCommand(boxText, path, lineNumber);
  if (start(command)) {
    RememberAppCommand(dialog, record);
  } else {
    dialog.ShowMessage(LoadString(MessageId::kAppStartFailed), "", MessageIcon::Warning,
                       MessageButtons::Ok, false);
  }
}

std::vector<std::string> EditorTemplatesOnPath() {
  std::vector<std::string> templates;
  for (const EditorTemplate& editor : kLineJumpingEditors) {
    if (templates.size() == static_cast<std::size_t>(kMaxAppUserEntries)) break;
    if (!FindProgram(editor.program).empty()) templates.emplace_back(editor.appTemplate);
  }
  return templates;
}

void AddEditorTemplates(DialogControls& boxes) {
  int index = 0;
  for (const std::string& appTemplate : EditorTemplatesOnPath()) {
    boxes.InsertListEntry(kIdAppBox, index++, appTemplate, 0);
  }
}

}  // namespace talve
