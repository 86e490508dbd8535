/*
 * Checks how a path splits into folder and file name, with both halves listed for each case.
 */
#include "path_parts.h"

#include <gtest/gtest.h>

namespace talve {
namespace {

TEST(PathPartsTest, FolderAndNameOfAPath) {
  // A final slash leaves the name empty, and a path without a slash has "." as its folder.
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/home/user/a.txt", "/home/user", "a.txt"},
      {"/a.txt", "/", "a.txt"},
      {"/", "/", ""},
      {"a.txt", ".", "a.txt"},
      {"", ".", ""},
      {"src/", "src", ""},
      {"dir/sub/", "dir/sub", ""},
      {"rel/x:y z", "rel", "x:y z"},  // a colon is an ordinary character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace talve
