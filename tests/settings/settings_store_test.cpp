// The settings record and the histories as bytes, and through the store.
#include "settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"
#include "fixture.h"
#include "history_list.h"
#include "string_table.h"
#include "support/store_env.h"

namespace talve {
namespace {

const WindowRect kDefaultRect{100, 50, 530, 570};

std::string Record(std::int32_t kind, const std::string& text) {
  std::string out;
  AppendHistoryRecord(out, kind, text);
  return out;
}

void ExpectSameHistories(const Histories& actual, const Histories& expected) {
  EXPECT_EQ(actual.search, expected.search);
  EXPECT_EQ(actual.replace, expected.replace);
  EXPECT_EQ(actual.paths, expected.paths);
  EXPECT_EQ(actual.apps, expected.apps);
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void StoreValue(const char* name, const std::string& bytes) {
    test::StoreSettingsValue(name, bytes);
    env_.Restart();
  }
  SettingsRecord Load() {
    RegistryKey key;
    key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath);
    SettingsRecord record;
    LoadConfig(key, record, kDefaultRect);
    return record;
  }

  test::StoreEnv env_;
};

TEST_F(SettingsStoreTest, DefaultApplicationTextFollowsTheCodePage) {
  SetCodePage(CodePageKind::Cp932);
  SettingsRecord record = Load();
  EXPECT_EQ(std::string(record.appCommand), LoadString(59165));
  EXPECT_EQ(std::string(record.appCommand).substr(0, 2), "\x8A\xD6");  // 関 in CP932
  SetCodePage(CodePageKind::Utf8);
}

TEST_F(SettingsStoreTest, OnlyAWholeVersionOneRecordIsAccepted) {
  SettingsRecord good;
  SetDefaultSettings(good, WindowRect{1, 2, 3, 4});
  good.optionFlags = 0x1FF;
  std::strcpy(good.fileMaskText, "*.cpp *.h");
  std::string goodBytes(reinterpret_cast<const char*>(&good), sizeof good);
  std::string version2 = goodBytes;
  version2[0] = 2;
  struct Case {
    const char* label;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"whole", goodBytes, true},
      {"one byte short", goodBytes.substr(0, 2327), false},
      {"one byte long", goodBytes + "x", false},
      {"version 2", version2, false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    StoreValue("Config", c.bytes);
    SettingsRecord record = Load();
    if (c.accepted) {
      EXPECT_EQ(std::memcmp(&record, &good, sizeof good), 0) << c.label;
    } else {
      test::ExpectDefaultSettings(record, kDefaultRect);
    }
  }
}

TEST(SettingsRecordTest, ARejectedRecordLeavesTheOldOneAndAWholeOneRoundTrips) {
  SettingsRecord record;
  SetDefaultSettings(record, kDefaultRect);
  record.optionFlags = kOptRegex | kOptFuzzy;
  const std::string bytes(SettingsRecordBytes(record));
  ASSERT_EQ(bytes.size(), kSettingsRecordSize);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\1\0\0\0\xC0\0\0\0", 8));  // little-endian

  SettingsRecord decoded;
  SetDefaultSettings(decoded, WindowRect{});
  const std::string before(SettingsRecordBytes(decoded));
  std::string version0 = bytes;
  version0[0] = 0;
  EXPECT_FALSE(DecodeSettingsRecord(version0, decoded));
  EXPECT_FALSE(DecodeSettingsRecord(bytes.substr(1), decoded));
  EXPECT_EQ(std::string(SettingsRecordBytes(decoded)), before);
  ASSERT_TRUE(DecodeSettingsRecord(bytes, decoded));
  EXPECT_EQ(std::string(SettingsRecordBytes(decoded)), bytes);
}

TEST(SettingsRecordTest, TextsEndAtTheirFirstNulAndOnAWholeCharacter) {
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "検";  // 900 bytes
  struct Case {
    const char* label;
    std::string text;
    std::string stored;
  } cases[] = {
      {"short", "*.txt", "*.txt"},
      {"NUL inside", std::string("ab\0cd", 5), "ab"},
      {"767 bytes", std::string(767, 'x'), std::string(767, 'x')},
      {"768 bytes", std::string(768, 'x'), std::string(767, 'x')},
      {"wide", wide, wide.substr(0, 765)},  // 255 characters of 3 bytes
  };
  for (const Case& c : cases) {
    SettingsRecord record;
    std::memset(static_cast<void*>(&record), 'z', sizeof record);
    SetRecordText(record.fileMaskText, c.text);
    EXPECT_EQ(std::string(record.fileMaskText), c.stored) << c.label;
    // The rest of the field is zero: the record is written byte for byte.
    const std::string field(record.fileMaskText, kRecordTextSize);
    EXPECT_EQ(field.find_first_not_of('\0', c.stored.size()), std::string::npos) << c.label;
    EXPECT_EQ(record.exclusionText[0], 'z') << c.label;
  }
}

TEST(HistoriesTest, EncodeWritesEachListInItsOrderAndDecodeGivesItBack) {
  Histories histories;
  histories.search = {"newest", "", "oldest"};
  histories.replace = {"置換"};
  histories.paths = {"/home/user/src", "/tmp"};
  histories.apps = {"top", "", "bottom"};
  const std::string bytes = EncodeHistories(histories);
  // Application entries go bottom-up, so a reader that inserts each at the
  // top of the box restores their order.
  EXPECT_EQ(bytes, Record(kHistorySearch, "newest") + Record(kHistorySearch, "") +
                       Record(kHistorySearch, "oldest") + Record(kHistoryReplace, "置換") +
                       Record(kHistoryPath, "/home/user/src") + Record(kHistoryPath, "/tmp") +
                       Record(kHistoryApp, "bottom") + Record(kHistoryApp, "") +
                       Record(kHistoryApp, "top"));
  ExpectSameHistories(DecodeHistories(bytes), histories);
  EXPECT_TRUE(EncodeHistories(Histories{}).empty());
  EXPECT_TRUE(DecodeHistories("").Empty());
}

TEST(HistoriesTest, EntriesAreCutToTheReadersLimitOnWholeCharacters) {
  struct Case {
    const char* label;
    CodePageKind codePage;
    std::string text;
    std::string stored;
  } cases[] = {
      {"NUL inside", CodePageKind::Utf8, std::string("ab\0cd", 5), "ab"},
      {"2047 bytes", CodePageKind::Utf8, std::string(2047, 'x'), std::string(2047, 'x')},
      {"2048 bytes", CodePageKind::Utf8, std::string(2048, 'x'), std::string(2047, 'x')},
      {"UTF-8", CodePageKind::Utf8, "a" + std::string(2046, 'x') + "検",
       "a" + std::string(2046, 'x')},
      // 0x83 0x5C is one Shift_JIS character whose second byte is a backslash.
      {"CP932", CodePageKind::Cp932, std::string(2046, 'x') + "\x83\x5C", std::string(2046, 'x')},
  };
  for (const Case& c : cases) {
    SetCodePage(c.codePage);
    Histories histories;
    histories.paths = {c.text};
    Histories decoded = DecodeHistories(EncodeHistories(histories));
    ASSERT_EQ(decoded.paths.size(), 1u) << c.label;
    EXPECT_EQ(decoded.paths[0], c.stored) << c.label;
  }
  SetCodePage(CodePageKind::Utf8);
}

TEST(HistoriesTest, DecodeSkipsUnknownKindsAndKeepsWhatPrecedesAFault) {
  std::string negative(8, '\0');
  const std::int32_t minusOne = -1;
  std::memcpy(negative.data() + 4, &minusOne, 4);
  const std::string bytes = Record(kHistoryApp, "b") + Record(7, "skipped") +
                            Record(kHistorySearch, "one") + Record(kHistoryApp, "a") + negative +
                            Record(kHistorySearch, "after");
  Histories expected;
  expected.search = {"one"};
  expected.apps = {"a", "b"};
  ExpectSameHistories(DecodeHistories(bytes), expected);
}

TEST_F(SettingsStoreTest, HistoriesGoThroughTheKeyAndNoEntryWritesNothing) {
  RegistryKey key;
  ASSERT_NE(key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath), nullptr);
  EXPECT_TRUE(LoadHistory(key).Empty());
  Histories histories;
  histories.search = {"kept"};
  histories.apps = {"vim %f", "emacs %f"};
  SaveHistory(key, histories);
  key.Close();
  env_.Restart();

  ASSERT_NE(key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath), nullptr);
  SaveHistory(key, Histories{});
  key.Close();
  env_.Restart();
  ASSERT_NE(key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath), nullptr);
  ExpectSameHistories(LoadHistory(key), histories);
}

}  // namespace
}  // namespace talve
