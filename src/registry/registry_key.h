// One open key of the settings store and an optional scratch buffer for
// reading text values. Every failure is a plain result (null handle, -1).
#pragma once

#include <cstdint>
#include <memory>

#include "registry_store.h"

namespace talve {

class RegistryKey {
 public:
  explicit RegistryKey(std::uint32_t scratchSize = 0);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens an existing key (`subKey` backslash-separated, null for the root
  // itself); nullptr (and no key) on failure. Never creates. A key still open
  // is closed first.
  RegistryKeyHandle* Open(RegistryRoot root, const char* subKey);
  // Opens the key, creating it and any missing keys on its path (the classes
  // root is read-only: there it only opens).
  RegistryKeyHandle* OpenOrCreate(RegistryRoot root, const char* subKey);
  // Flushes (saves the store's changes to its file), then closes; harmless
  // without an open key. Returns 0.
  int Close();
  // Size of the value in bytes, or -1 (missing, larger than the buffer, no
  // key). A null buffer with size 0 asks for the size only. After a text
  // (REG_SZ) read the rest of the buffer is zero-filled.
  std::int32_t QueryValue(const char* name, std::uint32_t typeHint, void* buffer,
                          std::uint32_t bufferSize);
  // Creates or replaces the value with exactly these bytes; 0 or -1.
  std::int32_t SetValue(const char* name, std::uint32_t type, const void* data, std::uint32_t size);
  // The text value (null name: the default value) in the scratch buffer, or
  // the default text (empty when none) when it cannot be read. Always ends
  // within the buffer: a value filling it whole loses its last byte, a default
  // text too long for it is cut to fit. Empty text without a scratch buffer.
  const char* QueryString(const char* name, const char* defaultText);

  RegistryKeyHandle* Handle() const { return handle_.get(); }

 private:
  std::unique_ptr<RegistryKeyHandle> handle_;
  std::unique_ptr<char[]> scratch_;
  std::uint32_t scratchSize_ = 0;
};

}  // namespace talve
