// Run-time libraries through dlopen, found beside the executable first.
#include "shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace talve {
namespace {

// The folder of the running executable, with a trailing "/"; empty if unknown.
std::string ExecutableFolder() {
  std::vector<char> buffer(1024);
  while (true) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(length));
      std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);  // possibly cut: try a larger buffer
  }
}

void* Open(const std::string& file) { return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

std::string SharedLibraryFileName(const std::string& platformName) {
  std::string stem;
  for (char c : platformName) {
    stem += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dll") == 0) {
    stem.resize(stem.size() - 4);
  }
  return "lib" + stem + ".so";
}

SharedLibrary::~SharedLibrary() { Unload(); }

bool SharedLibrary::Load(const std::string& platformName) {
  Unload();
  if (platformName.empty()) return false;
  if (platformName.find('/') != std::string::npos) {
    handle_ = Open(platformName);
    return handle_ != nullptr;
  }
  std::string file = SharedLibraryFileName(platformName);
  std::string folder = ExecutableFolder();
  if (!folder.empty()) handle_ = Open(folder + file);
  // A bare name goes through the system's search (ld.so.cache, the usual folders).
  if (!handle_) handle_ = Open(file);
  return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

void SharedLibrary::Unload() {
  if (handle_) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

}  // namespace talve
