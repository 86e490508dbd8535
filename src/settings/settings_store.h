// Loading and saving the settings record and the input histories. These are
// operations of the main dialog; they reach its boxes through DialogControls,
// so they run without a window in tests.
#pragma once

#include "core/dialog_port.h"
#include "settings/registry_key.h"
#include "settings/settings_record.h"

namespace talve {

inline constexpr int kBuiltInAppEntries = 5;

// Fills `record` from "Config", or with the defaults when it is missing, not
// exactly 2328 bytes or not version 1. `defaultRect` is the default window
// rectangle (left, top of the centred window; right, bottom = client size).
void LoadConfig(RegistryKey& key, SettingsRecord& record, const WindowRect& defaultRect);
// Puts the stored history entries into boxes 1040, 1041, 1019 and 1023.
void LoadHistory(RegistryKey& key, DialogControls& boxes);
// Takes the file-mask and exclusion texts and the check states from the boxes
// into `record` and writes "Config".
void SaveConfig(RegistryKey& key, SettingsRecord& record, DialogControls& boxes);
// Writes the four boxes' entries as "SearchList" (the path box's current-folder
// entry removed first).
void SaveHistory(RegistryKey& key, DialogControls& boxes);

// The defaults of a record (appCommand = string 59165).
void SetDefaultSettings(SettingsRecord& record, const WindowRect& defaultRect);

}  // namespace talve
