// The stored settings record ("Config"): its layout byte for byte, its
// defaults and its codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "option_boxes.h"
#include "settings_key.h"

namespace talve {

inline constexpr std::size_t kSettingsRecordSize = 2328;
inline constexpr std::size_t kRecordTextSize = 768;

// Subfolders, backup file, excluded extensions and message at the end.
inline constexpr std::uint32_t kDefaultOptionFlags = 0x02E;

struct WindowRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The record byte for byte as stored (little-endian; this platform is too).
struct SettingsRecord {
  std::int32_t version;                 // offset 0, always 1
  std::uint32_t optionFlags;            // offset 4, OptionFlags bits
  WindowRect windowRect;                // offset 8
  char fileMaskText[kRecordTextSize];   // offset 24
  char exclusionText[kRecordTextSize];  // offset 792
  char appCommand[kRecordTextSize];     // offset 1560
};
static_assert(sizeof(SettingsRecord) == kSettingsRecordSize);
static_assert(offsetof(SettingsRecord, windowRect) == 8);
static_assert(offsetof(SettingsRecord, fileMaskText) == 24);
static_assert(offsetof(SettingsRecord, exclusionText) == 792);
static_assert(offsetof(SettingsRecord, appCommand) == 1560);

// The defaults of a record: `defaultRect` (left, top of the centred window;
// right, bottom = client size), "*.*", "COM EXE DLL" and string 59165.
void SetDefaultSettings(SettingsRecord& record, const WindowRect& defaultRect);

// Copies `text` (up to its first NUL) into a record field: at most 767 bytes,
// whole characters only, the rest of the field zero.
void SetRecordText(char (&field)[kRecordTextSize], std::string_view text);

// The stored bytes of `record`: all 2328 of them.
std::string_view SettingsRecordBytes(const SettingsRecord& record);
// Takes `bytes` as the record when they are exactly 2328 bytes of version 1;
// otherwise false, and `record` is left as it was.
bool DecodeSettingsRecord(std::string_view bytes, SettingsRecord& record);

}  // namespace talve
