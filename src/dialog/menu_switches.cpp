/*
 * Ties each menu choice to its stored value name and its default, as one shared object per choice.
 */
#include "menu_switches.h"

#include "settings_key.h"

namespace talve {

// Reads the store only; the value in use changes through Set, so a caller must pass the result on.
std::uint32_t MenuSwitch::Stored(const char* keyPath) const {
  return DwordSetting(keyPath, name_, unset_);
}

bool MenuSwitch::Save(const char* keyPath, std::uint32_t value) const {
  return SaveDwordSetting(keyPath, name_, value);
}

MenuSwitch& AutoEncodingSwitch() {
  static MenuSwitch menuSwitch("AutoEncoding", 1);
  return menuSwitch;
}

MenuSwitch& SearchArchivesSwitch() {
  static MenuSwitch menuSwitch("SearchArchives", 0);
  return menuSwitch;
}

MenuSwitch& RegexReplaceSwitch() {
  static MenuSwitch menuSwitch("RegexReplace", 0);
  return menuSwitch;
}

MenuSwitch& ContextLinesSwitch() {
  static MenuSwitch menuSwitch("ContextLines", 0);
  return menuSwitch;
}

}  // namespace talve
