// The dialog's boxes through the settings store and back.
#include "settings_boxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "history_list.h"
#include "settings/fixture.h"
#include "settings_store.h"
#include "string_table.h"
#include "support/memory_dialog.h"
#include "support/store_env.h"

namespace talve {
namespace {

const WindowRect kDefaultRect{100, 50, 530, 570};

const std::vector<std::string> kBuiltIns = {"hidemaru.exe /j%l %f", "explorer", "notepad.exe %f",
                                            "write.exe %f", "関連づけられたｱﾌﾟﾘｹｰｼｮﾝ"};

std::vector<std::string> Texts(MemoryDialog& dialog, int id) {
  std::vector<std::string> texts;
  for (const ListEntry& entry : dialog.lists[id]) texts.push_back(entry.text);
  return texts;
}

// A dialog as the start-up leaves it before the histories are loaded.
void AddBuiltIns(MemoryDialog& dialog) {
  for (const std::string& text : kBuiltIns) dialog.InsertListEntry(kIdAppBox, -1, text, 0);
}

std::string Record(std::int32_t kind, const std::string& text) {
  std::string out;
  AppendHistoryRecord(out, kind, text);
  return out;
}

// Puts a record's texts and options into the boxes, as the start-up does.
void ShowRecord(MemoryDialog& dialog, const SettingsRecord& record) {
  dialog.SetText(kIdFileMask, record.fileMaskText);
  dialog.SetText(kIdExclusionText, record.exclusionText);
  const int ids[] = {kIdCaseSensitive, kIdSubfolders, kIdBackup, kIdExclude, kIdOneHit,
                     kIdMessageAtEnd,  kIdRegex,      kIdFuzzy,  kIdBinary};
  for (int bit = 0; bit < 9; ++bit) {
    dialog.SetCheckState(ids[bit], (record.optionFlags >> bit) & 1 ? kCheckChecked : 0);
  }
}

class SettingsBoxesTest : public ::testing::Test {
 protected:
  void StoreValue(const char* name, const std::string& bytes) {
    test::StoreSettingsValue(name, bytes);
    env_.Restart();
  }
  std::string StoredValue(const char* name) { return test::StoredSettingsValue(name); }
  SettingsRecord Load() {
    RegistryKey key;
    key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath);
    SettingsRecord record;
    LoadConfig(key, record, kDefaultRect);
    return record;
  }
  void LoadInto(MemoryDialog& dialog) {
    env_.Restart();
    RegistryKey key;
    key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath);
    PutHistories(LoadHistory(key), dialog);
  }
  void SaveFrom(MemoryDialog& dialog, SettingsRecord& record) {
    RegistryKey key;
    ASSERT_NE(key.OpenOrCreate(RegistryRoot::CurrentUser, kSettingsKeyPath), nullptr);
    TakeSettingsFromBoxes(dialog, record);
    SaveConfig(key, record);
    SaveHistory(key, TakeHistories(dialog));
    key.Close();
  }

  test::StoreEnv env_;
};

TEST_F(SettingsBoxesTest, FirstStartCreatesTheKeyAndGivesTheDefaults) {
  SettingsRecord record = Load();
  test::ExpectDefaultSettings(record, kDefaultRect);
  EXPECT_STREQ(record.appCommand, "関連づけられたｱﾌﾟﾘｹｰｼｮﾝ");
  EXPECT_NE(test::ReadAll(env_.File()).find("[HKEY_CURRENT_USER\\SoftWare\\KOVA\\TALVE]\n"),
            std::string::npos);
  MemoryDialog dialog;
  AddBuiltIns(dialog);
  LoadInto(dialog);
  EXPECT_EQ(Texts(dialog, kIdAppBox), kBuiltIns);
  EXPECT_TRUE(dialog.lists[kIdSearchString].empty());
}

TEST_F(SettingsBoxesTest, SaveConfigTakesTextsAndCheckMarks) {
  SettingsRecord record;
  SetDefaultSettings(record, kDefaultRect);
  std::strcpy(record.appCommand, "notepad.exe %f");
  MemoryDialog dialog;
  dialog.SetText(kIdFileMask, "*.txt");
  std::string longMask(254, 'a');
  for (int i = 0; i < 200; ++i) longMask += "あ";  // 854 bytes
  dialog.SetText(kIdExclusionText, longMask);
  dialog.SetText(kIdAppBox, "typed but never started");
  dialog.SetCheckState(kIdCaseSensitive, kCheckChecked);
  dialog.SetCheckState(kIdRegex, kCheckChecked);
  dialog.EnableControl(kIdRegex, false);   // disabled still counts by its mark
  dialog.SetCheckState(kIdBinary, 5);      // masked to the check bits: checked
  dialog.SetCheckState(kIdSubfolders, 2);  // indeterminate: not checked
  SaveFrom(dialog, record);
  env_.Restart();

  std::string stored = StoredValue("Config");
  ASSERT_EQ(stored.size(), kSettingsRecordSize);
  SettingsRecord loaded;
  std::memcpy(static_cast<void*>(&loaded), stored.data(), stored.size());
  EXPECT_EQ(loaded.version, 1);
  EXPECT_EQ(loaded.optionFlags, kOptCaseSensitive | kOptRegex | kOptBinary);
  EXPECT_STREQ(loaded.fileMaskText, "*.txt");
  // 767 bytes at most, ending on a whole character: 254 + 171 * 3 = 767.
  EXPECT_EQ(std::strlen(loaded.exclusionText), 767u);
  EXPECT_EQ(std::string(loaded.exclusionText), longMask.substr(0, 767));
  EXPECT_STREQ(loaded.appCommand, "notepad.exe %f");
  EXPECT_EQ(loaded.windowRect.right, kDefaultRect.right);
}

TEST_F(SettingsBoxesTest, EveryBoxRoundTripsThroughTheFile) {
  std::string wide;
  for (int i = 0; i < 700; ++i) wide += "検";  // 2100 bytes
  MemoryDialog dialog;
  AddBuiltIns(dialog);
  for (const char* app : {"vim %f", "", "emacs +%l %f"}) {
    dialog.InsertListEntry(kIdAppBox, dialog.ListCount(kIdAppBox) - 5, app, 0);
  }
  std::vector<std::string> searches = {"newest", "", std::string(300, 's'), wide, "oldest"};
  for (const std::string& text : searches) dialog.InsertListEntry(kIdSearchString, -1, text, 0);
  dialog.InsertListEntry(kIdReplaceString, -1, "置換", 0);
  dialog.InsertListEntry(kIdPathBox, -1, "/home/user/current", 1);  // the current folder
  dialog.InsertListEntry(kIdPathBox, -1, "/home/user/src", 0);
  dialog.InsertListEntry(kIdPathBox, -1, "/tmp", 0);
  SettingsRecord record;
  SetDefaultSettings(record, kDefaultRect);
  record.optionFlags = kOptCaseSensitive | kOptFuzzy;
  std::strcpy(record.fileMaskText, "*.c *.h");
  ShowRecord(dialog, record);
  SaveFrom(dialog, record);
  std::string fileBytes = test::ReadAll(env_.File());

  MemoryDialog loaded;
  AddBuiltIns(loaded);
  LoadInto(loaded);
  std::vector<std::string> expectedSearches = searches;
  expectedSearches[3] = wide.substr(0, 2046);  // whole characters within 2047 bytes
  EXPECT_EQ(Texts(loaded, kIdSearchString), expectedSearches);
  EXPECT_EQ(Texts(loaded, kIdReplaceString), std::vector<std::string>{"置換"});
  EXPECT_EQ(Texts(loaded, kIdPathBox), (std::vector<std::string>{"/home/user/src", "/tmp"}));
  for (const ListEntry& entry : loaded.lists[kIdPathBox]) EXPECT_EQ(entry.data, 0);
  std::vector<std::string> apps = {"vim %f", "", "emacs +%l %f"};
  apps.insert(apps.end(), kBuiltIns.begin(), kBuiltIns.end());
  EXPECT_EQ(Texts(loaded, kIdAppBox), apps);

  // Saving what was loaded writes the same file, byte for byte.
  SettingsRecord again = Load();
  ShowRecord(loaded, again);
  SaveFrom(loaded, again);
  EXPECT_TRUE(test::ReadAll(env_.File()) == fileBytes) << "the file changed on a second save";
}

TEST_F(SettingsBoxesTest, NothingToSaveKeepsTheStoredHistory) {
  std::string stored = Record(kHistorySearch, "kept");
  StoreValue("SearchList", stored);
  MemoryDialog dialog;
  AddBuiltIns(dialog);
  dialog.InsertListEntry(kIdPathBox, -1, "/current", 1);  // removed, leaving nothing
  SettingsRecord record;
  SetDefaultSettings(record, kDefaultRect);
  SaveFrom(dialog, record);
  env_.Restart();
  EXPECT_EQ(StoredValue("SearchList"), stored);
  EXPECT_EQ(dialog.ListCount(kIdPathBox), 0);
}

TEST_F(SettingsBoxesTest, StoredRecordsAreReadUpToTheFirstFault) {
  std::string good = Record(kHistorySearch, "one") + Record(7, "skipped") +
                     Record(kHistoryReplace, "") + Record(kHistoryPath, "/p") +
                     Record(kHistoryApp, "b") + Record(kHistoryApp, "a");
  auto header = [](std::int32_t kind, std::int32_t length) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &kind, 4);
    std::memcpy(out.data() + 4, &length, 4);
    return out;
  };
  const std::string after = Record(kHistorySearch, "after");
  struct Case {
    const char* label;
    std::string tail;  // what follows the good records
  } cases[] = {
      {"none", after},
      {"past the end", after.substr(0, after.size() - 1)},
      {"negative length", header(0, -1) + "abc" + after},
      {"2048 bytes", header(0, 2048) + std::string(2048, 'x') + after},
      {"cut header", std::string("\0\0\0\0\1", 5)},
  };
  for (const Case& c : cases) {
    StoreValue("SearchList", good + c.tail);
    MemoryDialog dialog;
    AddBuiltIns(dialog);
    LoadInto(dialog);
    std::vector<std::string> searches = {"one"};
    if (std::string(c.label) == "none") searches.push_back("after");
    EXPECT_EQ(Texts(dialog, kIdSearchString), searches) << c.label;
    EXPECT_EQ(Texts(dialog, kIdReplaceString), std::vector<std::string>{""}) << c.label;
    EXPECT_EQ(Texts(dialog, kIdPathBox), std::vector<std::string>{"/p"}) << c.label;
    EXPECT_EQ(Texts(dialog, kIdAppBox)[0], "a") << c.label;
    EXPECT_EQ(Texts(dialog, kIdAppBox)[1], "b") << c.label;
    EXPECT_EQ(dialog.ListCount(kIdAppBox), 7) << c.label;
  }
}

}  // namespace
}  // namespace talve
