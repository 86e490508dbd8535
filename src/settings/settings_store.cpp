#include "settings/settings_store.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/string_table.h"
#include "settings/history_list.h"

namespace talve {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the record is stored byte for byte as little-endian");

constexpr const char* kConfigValue = "Config";
constexpr const char* kSearchListValue = "SearchList";

struct OptionBox {
  std::uint32_t mask;
  int id;
};
constexpr OptionBox kOptionBoxes[] = {
    {kOptCaseSensitive, kIdCaseSensitive},
    {kOptSubfolders, kIdSubfolders},
    {kOptBackup, kIdBackup},
    {kOptExclude, kIdExclude},
    {kOptOneHit, kIdOneHit},
    {kOptMessageAtEnd, kIdMessageAtEnd},
    {kOptRegex, kIdRegex},
    {kOptFuzzy, kIdFuzzy},
    {kOptBinary, kIdBinary},
};

// Copies `text` into a 768-byte record field: at most 767 bytes, whole
// characters only, the rest of the field zero.
void CopyToField(char (&field)[kRecordTextSize], std::string_view text) {
  std::string_view fitted = CutToWholeCharacters(text, kRecordTextSize - 1);
  std::memset(field, 0, kRecordTextSize);
  std::memcpy(field, fitted.data(), fitted.size());
}

void AppendBoxRecord(std::string& out, DialogControls& boxes, int id, int index, HistoryKind kind) {
  AppendHistoryRecord(out, kind,
                      CutToWholeCharacters(boxes.ListText(id, index), kHistoryTextLimit));
}

}  // namespace

void SetDefaultSettings(SettingsRecord& record, const WindowRect& defaultRect) {
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  record.version = 1;
  record.optionFlags = kDefaultOptionFlags;
  record.windowRect = defaultRect;
  CopyToField(record.fileMaskText, "*.*");
  CopyToField(record.exclusionText, "COM EXE DLL");
  CopyToField(record.appCommand, LoadString(59165));
}

void LoadConfig(RegistryKey& key, SettingsRecord& record, const WindowRect& defaultRect) {
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  std::int32_t size = key.QueryValue(kConfigValue, kRegBinary, &record, sizeof record);
  if (size != static_cast<std::int32_t>(kSettingsRecordSize) || record.version != 1) {
    SetDefaultSettings(record, defaultRect);
  }
}

void LoadHistory(RegistryKey& key, DialogControls& boxes) {
  std::int32_t size = key.QueryValue(kSearchListValue, kRegBinary, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
  std::int32_t read = key.QueryValue(kSearchListValue, kRegBinary, buffer.data(), buffer.size());
  // The value may have changed since the size query; a failed read would
  // otherwise parse as a run of empty entries.
  if (read <= 0) return;
  ReadHistoryRecords(std::string_view(buffer.data(), static_cast<std::size_t>(read)),
                     [&](std::int32_t kind, std::string_view text) {
                       std::string entry(text);
                       switch (kind) {
                         case kHistorySearch:
                           boxes.InsertListEntry(kIdSearchString, -1, entry, 0);
                           break;
                         case kHistoryReplace:
                           boxes.InsertListEntry(kIdReplaceString, -1, entry, 0);
                           break;
                         case kHistoryPath:
                           boxes.InsertListEntry(kIdPathBox, -1, entry, 0);
                           break;
                         case kHistoryApp:
                           // Saved bottom-up, so inserting at the top restores the order.
                           boxes.InsertListEntry(kIdAppBox, 0, entry, 0);
                           break;
                         default:
                           break;  // an unknown kind belongs to no box
                       }
                     });
}

void SaveConfig(RegistryKey& key, SettingsRecord& record, DialogControls& boxes) {
  CopyToField(record.fileMaskText, boxes.Text(kIdFileMask));
  CopyToField(record.exclusionText, boxes.Text(kIdExclusionText));
  record.optionFlags = 0;
  for (const OptionBox& box : kOptionBoxes) {
    // A disabled box still counts by its check mark.
    if (IsChecked(boxes.CheckState(box.id))) record.optionFlags |= box.mask;
  }
  key.SetValue(kConfigValue, kRegBinary, &record, sizeof record);
}

void SaveHistory(RegistryKey& key, DialogControls& boxes) {
  if (boxes.ListCount(kIdPathBox) > 0 && boxes.ListData(kIdPathBox, 0) != 0) {
    boxes.DeleteListEntry(kIdPathBox, 0);  // the current folder is no history
  }
  const int searchCount = boxes.ListCount(kIdSearchString);
  const int replaceCount = boxes.ListCount(kIdReplaceString);
  const int pathCount = boxes.ListCount(kIdPathBox);
  const int appUserCount = std::max(0, boxes.ListCount(kIdAppBox) - kBuiltInAppEntries);
  if (searchCount + replaceCount + pathCount + appUserCount == 0) return;

  // Entries are written whole (up to the reader's limit), so the buffer grows
  // as needed instead of holding a fixed share per entry.
  std::string out;
  for (int i = 0; i < searchCount; ++i)
    AppendBoxRecord(out, boxes, kIdSearchString, i, kHistorySearch);
  for (int i = 0; i < replaceCount; ++i) {
    AppendBoxRecord(out, boxes, kIdReplaceString, i, kHistoryReplace);
  }
  for (int i = 0; i < pathCount; ++i) AppendBoxRecord(out, boxes, kIdPathBox, i, kHistoryPath);
  for (int i = appUserCount - 1; i >= 0; --i)
    AppendBoxRecord(out, boxes, kIdAppBox, i, kHistoryApp);
  key.SetValue(kSearchListValue, kRegBinary, out.data(), static_cast<std::uint32_t>(out.size()));
}

}  // namespace talve
