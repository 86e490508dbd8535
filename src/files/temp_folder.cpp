/*
 * Builds the temporary folder's path from the environment on each call, caching nothing.
 */
#include "temp_folder.h"

#include <cstdlib>

namespace talve {

std::string TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string folder = (base && *base) ? base : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace talve
