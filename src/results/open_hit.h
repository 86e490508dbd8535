// Opening a results hit in an outside application: the command built from the
// application box's template or taken from the file type's association, its
// start, and the application history kept in the box's own list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_programs.h"
#include "dialog_port.h"
#include "process_start.h"
#include "search_state.h"
#include "settings_record.h"

namespace talve {

// The application box's list: user entries, then the five built-in ones.
inline constexpr int kBuiltInAppEntries = 5;  // below the user entries
inline constexpr int kMaxAppEntries = 16;
inline constexpr int kMaxAppUserEntries = 11;

// Starts a filled-in command; true once the program has been executed.
using ProgramStarter = std::function<bool(const CommandWords&)>;

// The folder of a hit's file: its path up to, not including, the last "/"
// ("" for a file in the root folder).
std::string HitFolder(std::string_view path);

// The extension of a hit's file: from the path's last "." (folders included)
// to its end; "" without a dot.
std::string_view HitExtension(std::string_view path);

// True when the box text's first word, after leading spaces, is the
// associated-application entry (MessageId::kAssociatedApp).
bool IsAssociatedAppEntry(std::string_view boxText);

// The command for a template: split into words first, then "%d" (the folder),
// "%f" (the path) and "%l" (the line number in decimal) each replaced at its
// first occurrence, in that order, on the words as the steps before left
// them. A value never adds a word, whatever bytes it holds.
CommandWords ExpandAppCommand(std::string_view appTemplate, std::string_view path,
                              std::uint32_t lineNumber);

// The command associated with the file's type in the classes root (the
// per-user store's Software\Classes first, then the desktop's associations,
// which know a file whose name has no telling extension by its own type):
// the stored command with its first "%1" filled by the path, or for one that
// names hidemaru.exe that program with "/J<line>:0" and the path; the path
// itself when the extension or its class has no key.
CommandWords AssociatedCommand(std::string_view path, std::uint32_t lineNumber);

// After a successful start: moves the box text to the top of the application
// history (a built-in entry stays where it is) and copies it into `record`.
void RememberAppCommand(DialogControls& boxes, SettingsRecord& record);

// The results list's double-click and Space: starts the application for the
// selected line's file; a failed start shows kAppStartFailed and changes
// nothing. Does nothing while a replace runs or without a selected line.
void OpenHit(SearchState& state, DialogPort& dialog, SettingsRecord& record,
             const ProgramStarter& start = StartProgram);

// Ready templates for the line-jumping editors found on PATH, most common
// first, at most 11.
std::vector<std::string> EditorTemplatesOnPath();

// Puts EditorTemplatesOnPath() above the built-in entries of the application
// box, leaving its text alone. For a first start, when no history is stored.
void AddEditorTemplates(DialogControls& boxes);

}  // namespace talve
