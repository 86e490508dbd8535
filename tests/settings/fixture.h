// What the settings tests share: the settings key's values written and read
// directly, as a previous run would have left them, and the check of a
// record's defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "registry_key.h"
#include "settings_record.h"
#include "string_table.h"

namespace talve::test {

// Writes one binary value of the settings key and saves it to the file.
inline void StoreSettingsValue(const char* name, const std::string& bytes) {
  RegistryKey key;
  ASSERT_NE(key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath), nullptr);
  key.SetValue(name, kRegBinary, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  key.Close();
}

// The bytes of one value of the settings key, or "<missing>".
inline std::string StoredSettingsValue(const char* name) {
  RegistryKey key;
  key.Open(RegistryRoot::CurrentUser, kSettingsKeyPath);
  std::int32_t size = key.QueryValue(name, kRegBinary, nullptr, 0);
  if (size < 0) return "<missing>";
  std::string bytes(static_cast<std::size_t>(size), '\0');
  key.QueryValue(name, kRegBinary, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

inline void ExpectDefaultSettings(const SettingsRecord& record, const WindowRect& defaultRect) {
  EXPECT_EQ(record.version, 1);
  EXPECT_EQ(record.optionFlags, 0x02Eu);
  EXPECT_EQ(record.windowRect.left, defaultRect.left);
  EXPECT_EQ(record.windowRect.top, defaultRect.top);
  EXPECT_EQ(record.windowRect.right, defaultRect.right);
  EXPECT_EQ(record.windowRect.bottom, defaultRect.bottom);
  EXPECT_STREQ(record.fileMaskText, "*.*");
  EXPECT_STREQ(record.exclusionText, "COM EXE DLL");
  EXPECT_EQ(std::string(record.appCommand), LoadString(59165));
}

}  // namespace talve::test
