// Loading a run-time library by its platform name.
#pragma once

#include <string>

namespace talve {

// "jre32.dll" -> "libjre32.so": lower-case stem, "lib" prefix, ".so" suffix.
std::string SharedLibraryFileName(const std::string& platformName);

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library beside the executable first, then through the system's
  // library search. `platformName` is the original name ("jre32.dll"); a name
  // with a "/" is loaded as that path.
  bool Load(const std::string& platformName);
  void* Symbol(const char* name) const;  // nullptr when missing
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace talve
