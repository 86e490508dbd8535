// The classes root as the desktop answers it, against a desktop of the
// test's own: its MIME type, its desktop entries and its mimeapps.list.
#include "mime_associations.h"

#include <gtest/gtest.h>

#include "support/desktop_env.h"

namespace talve {
namespace {

// Filled before GIO is first asked (it reads the folders once).
class OwnDesktop : public testing::Environment {
 public:
  // GoogleTest runs this before the first test body, so all types and entries stand in place when
  // the first lookup reads them. The tests themselves add none later.
  void SetUp() override {
    desktop = new test::DesktopEnv;
    desktop->AddType("application/x-talve-probe", "*.talveprobe");
    // This type gets a name pattern but no default application, which separates "type known" from
    // "command known" in the tests below.
    desktop->AddType("application/x-talve-orphan", "*.orphan");
    desktop->AddType("text/plain", "*.txt");
    // Exec must name a program that exists, or GIO ignores the entry.
    desktop->AddDefaultApplication("talve-probe.desktop", "/bin/sh --probe %i %U extra",
                                   "application/x-talve-probe");
    desktop->AddDefaultApplication("talve-editor.desktop", "/bin/true %F", "text/plain");
  }
  // The tests reach the desktop through the static pointer until the last of them is done, so it
  // is released here and not in a test.
  void TearDown() override { delete desktop; }
  static test::DesktopEnv* desktop;
};
test::DesktopEnv* OwnDesktop::desktop = nullptr;
// The initializer registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so it is never deleted here.
const testing::Environment* const kOwnDesktop = testing::AddGlobalTestEnvironment(new OwnDesktop);

TEST(DesktopClassesTest, AnExtensionKeyHoldsTheMimeType) {
  EXPECT_EQ(DesktopClassesValue(".talveprobe"), "application/x-talve-probe");
  EXPECT_EQ(DesktopClassesValue(".TalveProbe"), "application/x-talve-probe");
  EXPECT_EQ(DesktopClassesValue(".txt"), "text/plain");
  EXPECT_EQ(MimeTypeOfExtension(".orphan"), "application/x-talve-orphan");
}

TEST(DesktopClassesTest, UnknownExtensionsAndOtherKeysHaveNoKey) {
  EXPECT_EQ(DesktopClassesValue(".nosuchextension"), std::nullopt);
  EXPECT_EQ(DesktopClassesValue(""), std::nullopt);
  EXPECT_EQ(DesktopClassesValue("."), std::nullopt);
  // The last dot of a path stood in a folder name.
  EXPECT_EQ(DesktopClassesValue(".d/name"), std::nullopt);
  // A type key has a value only at its full shell\open\command path; the type alone and the steps
  // in between answer nothing.
  EXPECT_EQ(DesktopClassesValue("application/x-talve-probe"), std::nullopt);
  EXPECT_EQ(DesktopClassesValue("application/x-talve-probe\\shell"), std::nullopt);
  EXPECT_EQ(DesktopClassesValue("\\shell\\open\\command"), std::nullopt);
}

// In the registered Exec line %i leaves nothing behind, %U turns into %1 and the plain word after
// it stays in place.
TEST(DesktopClassesTest, TheOpenCommandIsTheDefaultApplicationsCommandLine) {
  EXPECT_EQ(DesktopClassesValue("application/x-talve-probe\\shell\\open\\command"),
            "/bin/sh --probe %1 extra");
  EXPECT_EQ(DesktopClassesValue("application/x-talve-probe\\Shell\\Open\\COMMAND"),
            "/bin/sh --probe %1 extra");
  EXPECT_EQ(DefaultAppCommand("text/plain"), "/bin/true %1");
}

TEST(DesktopClassesTest, ATypeWithoutDefaultApplicationHasNoCommandKey) {
  EXPECT_EQ(DesktopClassesValue("application/x-talve-orphan\\shell\\open\\command"), std::nullopt);
  EXPECT_EQ(DesktopClassesValue("no/such-type\\shell\\open\\command"), std::nullopt);
}

// The file's content is plain text and the second file does not exist, yet both get the probe
// type: the name alone decides.
TEST(DesktopClassesTest, AFilesTypeComesFromItsName) {
  test::TempTree files;
  EXPECT_EQ(MimeTypeOfFile(files.Write("a.talveprobe", "anything")), "application/x-talve-probe");
  EXPECT_EQ(MimeTypeOfFile(files.Path("missing.talveprobe")), "application/x-talve-probe");
}

// A line of nullopt stands for an Exec value that cannot be split into words, such as one with an
// unclosed quote.
struct ExecCase {
  const char* exec;
  std::optional<std::string> line;
};

class DesktopCommandLineTest : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopCommandLineTest, WritesTheFileCodeAsPercentOne) {
  EXPECT_EQ(DesktopCommandLine(GetParam().exec), GetParam().line) << GetParam().exec;
}

// A word made up only of dropped codes disappears, while one with other text keeps the rest:
// "--icon=%i %c %k %d %u" becomes "--icon= %1". An empty quoted word is kept as "". The cases are
// named by index because GoogleTest names may not hold spaces or percent signs.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopCommandLineTest,
    testing::Values(
        ExecCase{"editor %f", "editor %1"}, ExecCase{"editor %U --new", "editor %1 --new"},
        ExecCase{"editor %u", "editor %1"},
        ExecCase{"editor %F %f", "editor %1"},  // only the first file code
        ExecCase{"editor --icon=%i %c %k %d %u", "editor --icon= %1"},
        ExecCase{"\"/opt/My Editor/bin/edit\" --x %F", "\"/opt/My Editor/bin/edit\" --x %1"},
        ExecCase{"editor 'single quoted' %f", "editor \"single quoted\" %1"},
        ExecCase{"editor 100%% %f", "editor 100% %1"}, ExecCase{"editor ''", "editor \"\""},
        ExecCase{"editor", "editor"}, ExecCase{"editor \"open", std::nullopt}),
    [](const testing::TestParamInfo<ExecCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace talve
