#include "regex_replace_switch.h"

#include <atomic>
#include <memory>

#include "registry_store.h"
#include "settings_key.h"

namespace talve {
namespace {

constexpr const char* kRegexReplaceValue = "RegexReplace";

// Set by the dialog's menu or talve-batch, read by each search request.
std::atomic<bool> gRegexReplace{false};

}  // namespace

void SetRegexReplace(bool on) { gRegexReplace.store(on); }

bool RegexReplace() { return gRegexReplace.load(); }

bool RegexReplaceSetting(const char* keyPath) {
  return DwordSetting(keyPath, kRegexReplaceValue, 0) != 0;
}

bool SaveRegexReplaceSetting(const char* keyPath, bool on) {
  std::unique_ptr<RegistryKeyHandle> key =
      OpenRegistryKey(RegistryRoot::CurrentUser, keyPath, true);
  if (!key) return false;
  // A DWORD is kept little-endian.
  const unsigned char dword[4] = {static_cast<unsigned char>(on), 0, 0, 0};
  return key->Set(kRegexReplaceValue, kRegTypeDword, dword, sizeof dword) && key->Flush();
}

}  // namespace talve
