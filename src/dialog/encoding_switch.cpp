#include "encoding_switch.h"

#include <atomic>
#include <cstdint>
#include <memory>

#include "registry_store.h"
#include "settings_key.h"

namespace talve {
namespace {

constexpr const char* kAutoEncodingValue = "AutoEncoding";

// Set by the dialog's menu or talve-batch, read by each walk at its start.
std::atomic<bool> gEncodingDetection{true};

}  // namespace

void SetEncodingDetection(bool on) { gEncodingDetection.store(on); }

bool EncodingDetection() { return gEncodingDetection.load(); }

bool EncodingDetectionSetting(const char* keyPath) {
  return DwordSetting(keyPath, kAutoEncodingValue, 1) != 0;
}

bool SaveEncodingDetectionSetting(const char* keyPath, bool on) {
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, keyPath, true);
  if (!key) return false;
  // A DWORD is kept little-endian.
  const unsigned char dword[4] = {static_cast<unsigned char>(on), 0, 0, 0};
  return key->Set(kAutoEncodingValue, kRegTypeDword, dword, sizeof dword) && key->Flush();
}

}  // namespace talve
