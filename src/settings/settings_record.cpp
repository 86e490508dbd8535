#include "settings_record.h"

#include <bit>
#include <cstring>
#include <string>

#include "codepage.h"
#include "string_table.h"

namespace talve {

static_assert(std::endian::native == std::endian::little,
              "the record is stored byte for byte as little-endian");

void SetDefaultSettings(SettingsRecord& record, const WindowRect& defaultRect) {
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  record.version = 1;
  record.optionFlags = kDefaultOptionFlags;
  record.windowRect = defaultRect;
  SetRecordText(record.fileMaskText, "*.*");
  SetRecordText(record.exclusionText, "COM EXE DLL");
  SetRecordText(record.appCommand, LoadString(MessageId::kAssociatedApp));
}

void SetRecordText(char (&field)[kRecordTextSize], std::string_view text) {
  std::string fitted = CutAtCharBoundary(text.substr(0, text.find('\0')), kRecordTextSize - 1);
  std::memset(field, 0, kRecordTextSize);
  std::memcpy(field, fitted.data(), fitted.size());
}

std::string_view SettingsRecordBytes(const SettingsRecord& record) {
  return std::string_view(reinterpret_cast<const char*>(&record), sizeof record);
}

bool DecodeSettingsRecord(std::string_view bytes, SettingsRecord& record) {
  if (bytes.size() != kSettingsRecordSize) return false;
  SettingsRecord decoded;
  std::memcpy(static_cast<void*>(&decoded), bytes.data(), sizeof decoded);
  if (decoded.version != 1) return false;
  record = decoded;
  return true;
}

}  // namespace talve
