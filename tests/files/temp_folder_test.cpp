/*
 * Checks that the temporary folder follows TMPDIR, ends with a single slash, and is /tmp/ when the
 * variable is unset or empty.
 */
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace talve {
namespace {

TEST(TempFolderTest, EndsWithASlash) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because the setenv calls below may invalidate the pointer that getenv returned.
  std::string savedValue = saved ? saved : "";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/x/", "/x/"}};
  for (const auto& [value, expected] : cases) {
    if (value) {
      setenv("TMPDIR", value, 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_EQ(TempFolder(), expected) << (value ? value : "(unset)");
  }
  if (saved) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace talve
