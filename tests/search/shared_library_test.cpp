/*
 * Tests how a shared library is named, found, loaded and unloaded. A plain name is turned into a
 * Linux file name and looked for beside the executable or through the system's search, while a
 * name with a slash is taken as a path. After a failed load or an unload, the object must hold no
 * library and find no symbol.
 */
#include "shared_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace talve {
namespace {

TEST(SharedLibraryFileNameTest, Table) {
  // Only the last .dll goes, in any letter case, and the name is lowered: "a.b.dll" keeps its
  // inner dot.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"jre32.dll", "libjre32.so"}, {"JRE32.DLL", "libjre32.so"}, {"Jre32.Dll", "libjre32.so"},
      {"plain", "libplain.so"},     {"a.b.dll", "liba.b.so"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(SharedLibraryFileName(name), expected) << name;
  }
}

// readlink writes no terminating NUL, so the string is built from the returned length. The folder
// keeps its trailing slash, ready for a file name to follow; a failure gives an empty string.
std::string ExecutableFolder() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

using ProbeFunction = int (*)();

TEST(SharedLibraryTest, FindsTheLibraryBesideTheExecutable) {
  SharedLibrary library;
  ASSERT_TRUE(library.Load("TALVE_SEARCH_PROBE.DLL"));
  EXPECT_TRUE(library.IsLoaded());
  auto answer = reinterpret_cast<ProbeFunction>(library.Symbol("TalveProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(library.Symbol("NoSuchEntryPoint"), nullptr);
  library.Unload();
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Symbol("TalveProbeAnswer"), nullptr);
}

TEST(SharedLibraryTest, ANameWithASlashIsAPath) {
  SharedLibrary library;
  EXPECT_TRUE(library.Load(ExecutableFolder() + "libtalve_search_probe.so"));
  // Taken as it stands: no "lib" prefix, no ".so" suffix added.
  EXPECT_FALSE(library.Load(ExecutableFolder() + "talve_search_probe.dll"));
  EXPECT_FALSE(library.IsLoaded());  // a failed load leaves nothing loaded
}

TEST(SharedLibraryTest, MissingOrBadLibrariesFailCleanly) {
  test::TempTree tree;
  std::string notALibrary = tree.Write("libfake.so", "this is text, not a shared object\n");
  for (const std::string& name : {std::string("talve_no_such_library.dll"), std::string(""),
                                  tree.Path("libmissing.so"), notALibrary, tree.Root()}) {
    SharedLibrary library;
    EXPECT_FALSE(library.Load(name)) << name;
    EXPECT_FALSE(library.IsLoaded()) << name;
    EXPECT_EQ(library.Symbol("anything"), nullptr) << name;
  }
}

TEST(SharedLibraryTest, FallsBackToTheSystemSearch) {
  void* direct = dlopen("libonig.so", RTLD_NOW | RTLD_LOCAL);
  if (!direct) GTEST_SKIP() << "libonig.so is not installed";
  // The handle only showed that the library exists; it is closed again so that Load has to open it
  // on its own.
  dlclose(direct);
  SharedLibrary library;
  ASSERT_TRUE(library.Load("onig.dll"));
  EXPECT_NE(library.Symbol("onig_new"), nullptr);
}

}  // namespace
}  // namespace talve
