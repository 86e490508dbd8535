// The choices of the File menu that are kept each as a DWORD value of its own
// under the program's settings key, beside (never inside) the Config record:
// the value in use for what starts from now on, and the value stored.
#pragma once

#include <atomic>
#include <cstdint>

namespace talve {

class MenuSwitch {
 public:
  // `valueName` is the DWORD's name; `unset` stands when none is stored.
  constexpr MenuSwitch(const char* valueName, std::uint32_t unset)
      : name_(valueName), unset_(unset), value_(unset) {}
  MenuSwitch(const MenuSwitch&) = delete;
  MenuSwitch& operator=(const MenuSwitch&) = delete;

  // Set by the dialog's menu (or a front end), read as each job starts.
  std::uint32_t Value() const { return value_.load(); }
  void Set(std::uint32_t value) { value_.store(value); }
  // The value stored under `keyPath` of the per-user settings store; `unset`
  // when there is none or it is no DWORD.
  std::uint32_t Stored(const char* keyPath) const;
  // Writes `value` under `keyPath`, making the key if needed, and saves the
  // store; false when it could not be saved.
  bool Save(const char* keyPath, std::uint32_t value) const;

 private:
  const char* name_;
  std::uint32_t unset_;
  std::atomic<std::uint32_t> value_;
};

// Whether the walk decides each file's encoding ("AutoEncoding"; on unless a
// DWORD 0 says off).
MenuSwitch& AutoEncodingSwitch();
// Whether a search looks inside compressed files and archives
// ("SearchArchives").
MenuSwitch& SearchArchivesSwitch();
// Whether Replace follows a regular-expression search, filling in its groups
// ("RegexReplace"); a search keeps what it was when it started.
MenuSwitch& RegexReplaceSwitch();
// How many lines the line viewer shows before and after a hit
// ("ContextLines"; 0: the line alone).
MenuSwitch& ContextLinesSwitch();

// The same as yes or no, as the requests and the tests ask.
inline void SetEncodingDetection(bool on) { AutoEncodingSwitch().Set(on); }
inline bool EncodingDetection() { return AutoEncodingSwitch().Value() != 0; }
inline bool EncodingDetectionSetting(const char* keyPath) {
  return AutoEncodingSwitch().Stored(keyPath) != 0;
}
inline bool SaveEncodingDetectionSetting(const char* keyPath, bool on) {
  return AutoEncodingSwitch().Save(keyPath, on);
}
inline void SetSearchArchives(bool on) { SearchArchivesSwitch().Set(on); }
inline bool SearchArchives() { return SearchArchivesSwitch().Value() != 0; }
inline bool SearchArchivesSetting(const char* keyPath) {
  return SearchArchivesSwitch().Stored(keyPath) != 0;
}
inline bool SaveSearchArchivesSetting(const char* keyPath, bool on) {
  return SearchArchivesSwitch().Save(keyPath, on);
}
inline void SetRegexReplace(bool on) { RegexReplaceSwitch().Set(on); }
inline bool RegexReplace() { return RegexReplaceSwitch().Value() != 0; }
inline bool RegexReplaceSetting(const char* keyPath) {
  return RegexReplaceSwitch().Stored(keyPath) != 0;
}
inline bool SaveRegexReplaceSetting(const char* keyPath, bool on) {
  return RegexReplaceSwitch().Save(keyPath, on);
}
inline std::uint32_t ContextLines() { return ContextLinesSwitch().Value(); }
inline void SetContextLines(std::uint32_t lines) { ContextLinesSwitch().Set(lines); }

}  // namespace talve
