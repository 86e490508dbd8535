#include "settings_store.h"

#include <string>
#include <vector>

namespace talve {
namespace {

constexpr const char* kConfigValue = "Config";
constexpr const char* kSearchListValue = "SearchList";

}  // namespace

void LoadConfig(RegistryKey& key, SettingsRecord& record, const WindowRect& defaultRect) {
  // A value larger than the buffer fails to read, as the record's buffer would.
  std::string bytes(kSettingsRecordSize, '\0');
  std::int32_t size = key.QueryValue(kConfigValue, kRegBinary, bytes.data(), kSettingsRecordSize);
  if (size < 0 || !DecodeSettingsRecord(
                      std::string_view(bytes).substr(0, static_cast<std::size_t>(size)), record)) {
    SetDefaultSettings(record, defaultRect);
  }
}

Histories LoadHistory(RegistryKey& key) {
  std::int32_t size = key.QueryValue(kSearchListValue, kRegBinary, nullptr, 0);
  if (size <= 0) return {};
  std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
  std::int32_t read = key.QueryValue(kSearchListValue, kRegBinary, buffer.data(), buffer.size());
  // The value may have changed since the size query; a failed read would
  // otherwise parse as a run of empty entries.
  if (read <= 0) return {};
  return DecodeHistories(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
}

void SaveConfig(RegistryKey& key, const SettingsRecord& record) {
  std::string_view bytes = SettingsRecordBytes(record);
  key.SetValue(kConfigValue, kRegBinary, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void SaveHistory(RegistryKey& key, const Histories& histories) {
  if (histories.Empty()) return;
  const std::string out = EncodeHistories(histories);
  key.SetValue(kSearchListValue, kRegBinary, out.data(), static_cast<std::uint32_t>(out.size()));
}

}  // namespace talve
