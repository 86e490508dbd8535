// The program's key in the per-user settings store, and reading its DWORD
// values.
#pragma once

#include <cstdint>

namespace talve {

inline constexpr const char* kSettingsKeyPath = "SoftWare\\KOVA\\TALVE";

// The DWORD value `name` under `keyPath` of the per-user settings store;
// `fallback` when there is no such key or value, or it is no DWORD (another
// type, or not four bytes).
std::uint32_t DwordSetting(const char* keyPath, const char* name, std::uint32_t fallback);
// Writes the DWORD value `name` under `keyPath`, making the key if needed, and
// saves the store; false when the value could not be saved.
bool SaveDwordSetting(const char* keyPath, const char* name, std::uint32_t value);

}  // namespace talve
