// The dialog templates, the menu and the ready-made box lists of the program,
// as tables. Positions and sizes are in dialog units (2 pixels each way).
#pragma once

#include <cstdint>
#include <span>

namespace talve {

inline constexpr int kPixelsPerDialogUnit = 2;
constexpr int DialogUnitsToPixels(int units) { return units * kPixelsPerDialogUnit; }

enum class ControlKind {
  Label,
  CheckBox,
  PushButton,
  DefaultPushButton,
  EditableCombo,  // editable drop-down
  DropDownList,   // drop-down list, no typing
  ListBox,
  Edit,
  Icon,
};

enum ControlFlags : std::uint32_t {
  kFlagNone = 0,
  kFlagSorted = 0x01,
  kFlagVScroll = 0x02,
  kFlagHScroll = 0x04,
  kFlagAutoHScroll = 0x08,
  kFlagBorder = 0x10,
  kFlagTabStop = 0x20,
  kFlagNotify = 0x40,    // reports double-clicks, selection and focus changes
  kFlagWantKeys = 0x80,  // sends its keys to the dialog
  kFlagExpandTabs = 0x100,
};

struct ControlTemplate {
  int id;  // -1 for a label without an id
  ControlKind kind;
  const char* text;  // UTF-8
  int x, y, width, height;
  std::uint32_t flags;
};

struct DialogTemplate {
  const char* caption;  // UTF-8
  int width, height;    // dialog units
  const char* fontFamily;
  int fontPointSize;
  std::span<const ControlTemplate> controls;  // template order = tab order
};

// Main dialog 102, version box 130 and line viewer 143.
const DialogTemplate& MainDialogTemplate();
const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& LineViewDialogTemplate();

struct MenuItemTemplate {
  const char* popup;  // non-null starts a new pop-up
  const char* text;   // UTF-8; a tab separates the shortcut hint
  int command;
  bool checkable = false;  // an on/off setting, checked when the menu is made
};
inline constexpr int kCmdAbout = 32771;
inline constexpr int kCmdSaveResults = 32772;
inline constexpr int kCmdExit = 32773;
inline constexpr int kCmdUndoReplace = 32774;
inline constexpr int kCmdAutoEncoding = 32775;
inline constexpr int kCmdContextLines = 32776;
inline constexpr int kCmdSearchArchives = 32790;
inline constexpr int kCmdRegexReplace = 32791;

// Menu 129.
std::span<const MenuItemTemplate> MainMenuTemplate();

// The ready-made file masks of box 1018 and the five built-in entries of the
// application box 1023, in their list order (UTF-8).
std::span<const char* const> FileMaskPresets();
std::span<const char* const> BuiltInAppEntries();

}  // namespace talve
