// The DWORD values of the program's settings key.
#include "settings_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "registry_store.h"
#include "support/store_env.h"

namespace talve::test {
namespace {

// Plants raw registry values with StoreValue and reads them back through DwordSetting, whose last
// argument is the fallback. StoreValue takes whatever type and bytes it is given, so malformed
// values can be stored as well as good ones. Each test sets up its StoreEnv before touching the
// store.
void StoreValue(const char* name, std::uint32_t type, const std::string& data) {
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, kSettingsKeyPath, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->Set(name, type, data.data(), static_cast<std::uint32_t>(data.size())));
}

TEST(DwordSettingTest, FourLittleEndianBytesOfTypeDwordElseTheFallback) {
  StoreEnv env;
  EXPECT_EQ(DwordSetting(kSettingsKeyPath, "Threads", 7), 7u);  // no key
  // Creates the key without a "Threads" value, so the next read gets past the missing key.
  StoreValue("Config", kRegBinary, std::string(2328, '\0'));
  EXPECT_EQ(DwordSetting(kSettingsKeyPath, "Threads", 7), 7u);  // no value
  struct Case {
    std::uint32_t type;
    std::string data;
    std::uint32_t value;
  };
  // Explicit lengths keep the zero bytes, which would otherwise end the literal. 78 56 34 12 reads
  // as 0x12345678, lowest byte first; a stored 0 is returned as 0, not as the fallback.
  const std::vector<Case> cases{{kRegTypeDword, std::string("\x78\x56\x34\x12", 4), 0x12345678},
                                {kRegTypeDword, std::string("\0\0\0\0", 4), 0},
                                {kRegTypeDword, std::string("\xff\xff\xff\xff", 4), 0xffffffff},
                                {kRegTypeDword, std::string("\x05\0\0", 3), 7},
                                {kRegTypeDword, std::string("\x05\0\0\0\0", 5), 7},
                                {kRegBinary, std::string("\x05\0\0\0", 4), 7},
                                {kRegSz, std::string("5\0", 2), 7}};
  for (const Case& c : cases) {
    StoreValue("UndoRuns", c.type, c.data);
    EXPECT_EQ(DwordSetting(kSettingsKeyPath, "UndoRuns", 7), c.value)
        << c.type << " " << c.data.size();
  }
  // Value and key names in any letter case, as the store has them.
  EXPECT_EQ(DwordSetting("software\\kova\\talve", "undoruns", 7), 7u);
  // The loop's last case left a string, which gives 7 whether or not the name matches; only a
  // valid DWORD shows the lower-case lookup finding it.
  StoreValue("UndoRuns", kRegTypeDword, std::string("\x02\0\0\0", 4));
  EXPECT_EQ(DwordSetting("software\\kova\\talve", "undoruns", 7), 2u);
}

// What another copy of the program saved since is what counts.
TEST(DwordSettingTest, ReadsTheStoreAsSavedNow) {
  StoreEnv env;
  StoreValue("UndoRuns", kRegTypeDword, std::string("\x02\0\0\0", 4));
  ASSERT_TRUE(RegistryStore::CurrentUser().Flush());
  EXPECT_EQ(DwordSetting(kSettingsKeyPath, "UndoRuns", 20), 2u);
  // A second store on the same file plays the other copy. The fallback 20 differs from both 2 and
  // 3, so neither result can be mistaken for it.
  RegistryStore other(env.File());
  ASSERT_TRUE(
      other.SetValue(kSettingsKeyPath, "UndoRuns", kRegTypeDword, std::string("\x03\0\0\0", 4)));
  ASSERT_TRUE(other.Flush());
  EXPECT_EQ(DwordSetting(kSettingsKeyPath, "UndoRuns", 20), 3u);
}

}  // namespace
}  // namespace talve::test
