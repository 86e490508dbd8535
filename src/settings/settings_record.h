// The stored settings record ("Config") and history records ("SearchList").
#pragma once

#include <cstddef>
#include <cstdint>

namespace talve {

inline constexpr const char* kSettingsKeyPath = "SoftWare\\KOVA\\TALVE";
inline constexpr std::size_t kSettingsRecordSize = 2328;
inline constexpr std::size_t kRecordTextSize = 768;

// One bit per option check box.
enum OptionFlags : std::uint32_t {
  kOptCaseSensitive = 0x001,
  kOptSubfolders = 0x002,
  kOptBackup = 0x004,
  kOptExclude = 0x008,
  kOptOneHit = 0x010,
  kOptMessageAtEnd = 0x020,
  kOptRegex = 0x040,
  kOptFuzzy = 0x080,
  kOptBinary = 0x100,
};
inline constexpr std::uint32_t kDefaultOptionFlags = 0x02E;

struct WindowRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The record byte for byte as stored (little-endian; this platform is too).
struct SettingsRecord {
  std::int32_t version;       // offset 0, always 1
  std::uint32_t optionFlags;  // offset 4
  WindowRect windowRect;      // offset 8
  char fileMaskText[kRecordTextSize];   // offset 24
  char exclusionText[kRecordTextSize];  // offset 792
  char appCommand[kRecordTextSize];     // offset 1560
};
static_assert(sizeof(SettingsRecord) == kSettingsRecordSize);
static_assert(offsetof(SettingsRecord, windowRect) == 8);
static_assert(offsetof(SettingsRecord, fileMaskText) == 24);
static_assert(offsetof(SettingsRecord, exclusionText) == 792);
static_assert(offsetof(SettingsRecord, appCommand) == 1560);

// History record kinds, in their stored order.
enum HistoryKind : std::int32_t {
  kHistorySearch = 0,
  kHistoryReplace = 1,
  kHistoryPath = 2,
  kHistoryApp = 3,
};

}  // namespace talve
