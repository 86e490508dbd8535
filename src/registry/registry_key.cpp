#include "registry_key.h"

#include <cstring>
#include <optional>

#include "codepage.h"

namespace talve {

RegistryKey::RegistryKey(std::uint32_t scratchSize) : scratchSize_(scratchSize) {
  if (scratchSize_ > 0) scratch_ = std::make_unique<char[]>(scratchSize_);  // zeroed
}

RegistryKey::~RegistryKey() { Close(); }

RegistryKeyHandle* RegistryKey::Open(RegistryRoot root, const char* subKey) {
  Close();
  handle_ = OpenRegistryKey(root, subKey, false);
  return handle_.get();
}

RegistryKeyHandle* RegistryKey::OpenOrCreate(RegistryRoot root, const char* subKey) {
  Close();
  handle_ = OpenRegistryKey(root, subKey, true);
  return handle_.get();
}

int RegistryKey::Close() {
  if (handle_) {
    // A failed save keeps the old file; registry failures are silent.
    handle_->Flush();
    handle_.reset();
  }
  return 0;
}

std::int32_t RegistryKey::QueryValue(const char* name, std::uint32_t /*typeHint*/, void* buffer,
                                     std::uint32_t bufferSize) {
  // The hint selects nothing: a value of any type is returned as its bytes.
  if (!handle_) return -1;
  std::optional<RegValue> value = handle_->Query(name);
  if (!value) return -1;
  const std::size_t size = value->data.size();
  if (!buffer) return static_cast<std::int32_t>(size);  // the size query
  if (size > bufferSize) return -1;                     // nothing is read then
  std::memcpy(buffer, value->data.data(), size);
  if (value->type == kRegSz) {
    std::memset(static_cast<char*>(buffer) + size, 0, bufferSize - size);
  }
  return static_cast<std::int32_t>(size);
}

std::int32_t RegistryKey::SetValue(const char* name, std::uint32_t type, const void* data,
                                   std::uint32_t size) {
  if (!handle_) return -1;
  return handle_->Set(name, type, data, size) ? 0 : -1;
}

const char* RegistryKey::QueryString(const char* name, const char* defaultText) {
  if (!scratch_) return "";
  char* scratch = scratch_.get();
  std::memset(scratch, 0, scratchSize_);
  if (defaultText) {
    std::string fitted = CutAtCharBoundary(defaultText, scratchSize_ - 1);
    std::memcpy(scratch, fitted.data(), fitted.size());
  }
  if (QueryValue(name, kRegSz, scratch, scratchSize_) >= 0) {
    // A value that fills the buffer whole has no room for its NUL.
    scratch[scratchSize_ - 1] = '\0';
  }
  return scratch;
}

}  // namespace talve
