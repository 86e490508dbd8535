#include "archive_switch.h"

#include <atomic>
#include <memory>

#include "registry_store.h"
#include "settings_key.h"

namespace talve {
namespace {

constexpr const char* kSearchArchivesValue = "SearchArchives";

// Set by the dialog's menu, read by each search request.
std::atomic<bool> gSearchArchives{false};

}  // namespace

void SetSearchArchives(bool on) { gSearchArchives.store(on); }

bool SearchArchives() { return gSearchArchives.load(); }

bool SearchArchivesSetting(const char* keyPath) {
  return DwordSetting(keyPath, kSearchArchivesValue, 0) != 0;
}

bool SaveSearchArchivesSetting(const char* keyPath, bool on) {
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, keyPath, true);
  if (!key) return false;
  // A DWORD is kept little-endian.
  const unsigned char dword[4] = {static_cast<unsigned char>(on), 0, 0, 0};
  return key->Set(kSearchArchivesValue, kRegTypeDword, dword, sizeof dword) && key->Flush();
}

}  // namespace talve
