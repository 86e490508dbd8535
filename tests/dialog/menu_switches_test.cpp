// The File menu's switches, by the encoding detection's and its registry
// value "AutoEncoding": on unless a DWORD 0 says off.
#include "menu_switches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "registry_store.h"
#include "support/store_env.h"

namespace talve::test {
namespace {

constexpr const char* kKey = "SoftWare\\KOVA\\TALVE";

// The size is passed apart from the bytes, so data may hold zeros or be empty. A failed ASSERT
// leaves only this helper; the calling test goes on.
void StoreValue(const char* name, std::uint32_t type, const std::string& data) {
  std::unique_ptr<RegistryKeyHandle> key = OpenRegistryKey(RegistryRoot::CurrentUser, kKey, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->Set(name, type, data.data(), static_cast<std::uint32_t>(data.size())));
}

// Opens without creating, so looking for a value never makes the key; a missing key and a missing
// value both give nullopt.
std::optional<RegValue> StoredValue(const char* name) {
  std::unique_ptr<RegistryKeyHandle> key = OpenRegistryKey(RegistryRoot::CurrentUser, kKey, false);
  if (!key) return std::nullopt;
  return key->Query(name);
}

// First in this program: nothing has set the switch yet.
TEST(EncodingSwitchTest, OnUntilSet) {
  EXPECT_TRUE(EncodingDetection());
  SetEncodingDetection(false);
  EXPECT_FALSE(EncodingDetection());
  SetEncodingDetection(true);
  EXPECT_TRUE(EncodingDetection());
}

TEST(EncodingSwitchTest, OnlyADwordZeroTurnsItOff) {
  StoreEnv env;
  EXPECT_TRUE(EncodingDetectionSetting(kKey));  // no key
  // Writing another value creates the key, which separates "key without the value" from the "no
  // key" check above.
  StoreValue("Config", kRegBinary, std::string(2328, '\0'));
  EXPECT_TRUE(EncodingDetectionSetting(kKey));  // no value
  struct Case {
    std::uint32_t type;
    std::string data;
    bool on;
  };
  // Lengths are given because a literal would otherwise end at its first zero byte. A one in the
  // last byte shows that all four bytes count; two zero bytes, or four zeros under the binary
  // type, are no DWORD 0 and leave the switch on.
  const std::vector<Case> cases{{kRegTypeDword, std::string("\0\0\0\0", 4), false},
                                {kRegTypeDword, std::string("\x01\0\0\0", 4), true},
                                {kRegTypeDword, std::string("\0\0\0\x01", 4), true},
                                {kRegTypeDword, std::string("\xff\xff\xff\xff", 4), true},
                                {kRegTypeDword, std::string("\0\0", 2), true},
                                {kRegTypeDword, std::string(), true},
                                {kRegBinary, std::string("\0\0\0\0", 4), true},
                                {kRegSz, std::string("0", 1), true}};
  for (const Case& c : cases) {
    // Each round overwrites the value of the round before, so the second case also shows the
    // switch coming back on after an off.
    StoreValue("AutoEncoding", c.type, c.data);
    EXPECT_EQ(EncodingDetectionSetting(kKey), c.on) << c.type << " " << c.data.size();
  }
}

TEST(EncodingSwitchTest, ASavedValueIsReadBackAfterARestart) {
  StoreEnv env;
  // Filled with sevens, so a record that was cleared or rewritten with defaults would differ.
  const std::string config(2328, '\7');
  StoreValue("Config", kRegBinary, config);
  // The first round creates the value and the next two overwrite it in both directions.
  for (bool on : {false, true, false}) {
    ASSERT_TRUE(SaveEncodingDetectionSetting(kKey, on)) << on;
    // Makes the check read what was stored and not what the saving call left in memory.
    env.Restart();
    EXPECT_EQ(EncodingDetectionSetting(kKey), on);
    std::optional<RegValue> stored = StoredValue("AutoEncoding");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, kRegTypeDword);
    EXPECT_EQ(stored->data, std::string(on ? "\x01\0\0\0" : "\0\0\0\0", 4));
    // Saved with it; the settings record beside it is untouched.
    std::optional<RegValue> record = StoredValue("Config");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->data, config);
  }
}

// A folder at the file's path blocks the write even for root, which permission bits would not.
TEST(EncodingSwitchTest, ASaveThatCannotBeWrittenFails) {
  StoreEnv env;
  env.Tree().MakeFolder("config/talve/user.reg");  // a folder where the file goes
  EXPECT_FALSE(SaveEncodingDetectionSetting(kKey, false));
}

}  // namespace
}  // namespace talve::test
