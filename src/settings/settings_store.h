// Loading and saving the settings record ("Config") and the input histories
// ("SearchList") through an open key. Plain data on this side: the dialog
// maps it to and from its boxes.
#pragma once

#include "history_list.h"
#include "registry_key.h"
#include "settings_record.h"

namespace talve {

// Fills `record` from "Config", or with the defaults when it is missing, not
// exactly 2328 bytes or not version 1. `defaultRect` is the default window
// rectangle (left, top of the centred window; right, bottom = client size).
void LoadConfig(RegistryKey& key, SettingsRecord& record, const WindowRect& defaultRect);
// The stored histories; empty lists when "SearchList" is missing or empty.
Histories LoadHistory(RegistryKey& key);
// Writes `record` as "Config".
void SaveConfig(RegistryKey& key, const SettingsRecord& record);
// Writes `histories` as "SearchList"; with no entry at all nothing is written
// and the stored value stays.
void SaveHistory(RegistryKey& key, const Histories& histories);

}  // namespace talve
