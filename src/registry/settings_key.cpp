/*
 * Turns the four little-endian bytes of a stored DWORD into a number and back, opening the key
 * afresh at each call. Reading leaves a missing key missing, while saving makes it and flushes at
 * once.
 */
#include "settings_key.h"

#include <memory>
#include <optional>

#include "registry_store.h"

namespace talve {

std::uint32_t DwordSetting(const char* keyPath, const char* name, std::uint32_t fallback) {
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, keyPath, false);
  if (!key) return fallback;
  std::optional<RegValue> value = key->Query(name);
  if (!value || value->type != kRegTypeDword || value->data.size() != sizeof(std::uint32_t)) {
    return fallback;
  }
  std::uint32_t number = 0;  // stored little-endian
  for (int n = 0; n < 4; ++n) {
    // Going through unsigned char makes a byte of 0x80 or more count as 128 to 255, not as a
    // negative char. Bytes 2C 01 00 00 give 0x2C + 0x100 = 300.
    number |= std::uint32_t{static_cast<unsigned char>(value->data[static_cast<std::size_t>(n)])}
              << (8 * n);
  }
  return number;
}

bool SaveDwordSetting(const char* keyPath, const char* name, std::uint32_t value) {
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, keyPath, true);
  if (!key) return false;
  unsigned char dword[4];  // kept little-endian
  for (int n = 0; n < 4; ++n) dword[n] = static_cast<unsigned char>(value >> (8 * n));
  return key->Set(name, kRegTypeDword, dword, sizeof dword) && key->Flush();
}

}  // namespace talve
