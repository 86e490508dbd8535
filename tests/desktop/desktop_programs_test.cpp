// The built-in entries' programs on the desktop: explorer's arguments, the
// default text editor for notepad.exe, the file's default application for
// write.exe, the folder through xdg-open when no file manager is on a bus,
// and every other program started as it is.
#include "desktop_programs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/desktop_env.h"
#include "support/recording_program.h"

namespace talve {
namespace {

using test::RecordingProgram;

// The desktop's default applications are recording programs; xdg-open too.
class RecordingDesktop : public testing::Environment {
 public:
  void SetUp() override {
    desktop = new test::DesktopEnv;
    const test::TempTree& tree = desktop->Tree();
    editor = new RecordingProgram(tree, "bin", "text-editor");
    viewer = new RecordingProgram(tree, "bin", "probe-viewer");
    opener = new RecordingProgram(tree, "bin", "xdg-open");
    tool = new RecordingProgram(tree, "bin", "some-tool");
    desktop->AddType("text/plain", "*.txt");
    desktop->AddType("application/x-talve-probe", "*.talveprobe");
    desktop->AddDefaultApplication("editor.desktop", editor->Path() + " --new %F", "text/plain");
    desktop->AddDefaultApplication("viewer.desktop", viewer->Path() + " %u",
                                   "application/x-talve-probe");
    const char* path = getenv("PATH");
    setenv("PATH", (editor->Folder() + ":" + (path ? path : "")).c_str(), 1);
  }
  void TearDown() override {
    delete tool;
    delete opener;
    delete viewer;
    delete editor;
    delete desktop;
  }
  static test::DesktopEnv* desktop;
  static RecordingProgram* editor;
  static RecordingProgram* viewer;
  static RecordingProgram* opener;
  static RecordingProgram* tool;
};
test::DesktopEnv* RecordingDesktop::desktop = nullptr;
RecordingProgram* RecordingDesktop::editor = nullptr;
RecordingProgram* RecordingDesktop::viewer = nullptr;
RecordingProgram* RecordingDesktop::opener = nullptr;
RecordingProgram* RecordingDesktop::tool = nullptr;
const testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new RecordingDesktop);

using Args = std::vector<std::string>;

Args RecordedArguments(const RecordingProgram& program) {
  std::optional<test::Recording> recording = program.Wait();
  return recording ? recording->arguments : Args{"<not started>"};
}

struct ExplorerCase {
  const char* tail;
  const char* object;
  bool select;
};

class ExplorerArgumentsTest : public testing::TestWithParam<ExplorerCase> {};

TEST_P(ExplorerArgumentsTest, NameTheObjectAndWhetherToSelectIt) {
  const ExplorerRequest request = ParseExplorerArguments(GetParam().tail);
  EXPECT_EQ(request.object, GetParam().object) << GetParam().tail;
  EXPECT_EQ(request.select, GetParam().select) << GetParam().tail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExplorerArgumentsTest,
    testing::Values(ExplorerCase{"/e,/select,/src/a b,c.txt", "/src/a b,c.txt", true},
                    ExplorerCase{"/SELECT,/src/x", "/src/x", true},
                    ExplorerCase{"/n,/e,/src", "/src", false},
                    ExplorerCase{"/root,/home,/home/u", "/home/u", false},
                    ExplorerCase{"/root,/home", "/home", false}, ExplorerCase{"/e", "", false},
                    ExplorerCase{"", "", false}, ExplorerCase{"/src/folder", "/src/folder", false}),
    [](const testing::TestParamInfo<ExplorerCase>& info) { return std::to_string(info.index); });

TEST(StartProgramTest, NotepadOpensTheDefaultTextEditorWithTheWholeTail) {
  ASSERT_TRUE(StartProgram({"notepad.exe", "/src/a", "b.c"}));
  EXPECT_EQ(RecordedArguments(*RecordingDesktop::editor), (Args{"--new", "/src/a b.c"}));
  ASSERT_TRUE(StartProgram({"NOTEPAD", "%F"}));
  EXPECT_EQ(RecordedArguments(*RecordingDesktop::editor), (Args{"--new", "%F"}));
  ASSERT_TRUE(StartProgram({"notepad.exe"}));
  EXPECT_EQ(RecordedArguments(*RecordingDesktop::editor), (Args{"--new"}));
}

TEST(StartProgramTest, WriteOpensTheFilesDefaultApplication) {
  const std::string file = RecordingDesktop::desktop->Tree().Write("docs/a b.talveprobe", "x");
  ASSERT_TRUE(StartProgram({"write.exe", file}));
  EXPECT_EQ(RecordedArguments(*RecordingDesktop::viewer), (Args{file}));
  const std::string text = RecordingDesktop::desktop->Tree().Write("docs/notes.txt", "x");
  ASSERT_TRUE(StartProgram({"Write.EXE", text}));
  EXPECT_EQ(RecordedArguments(*RecordingDesktop::editor), (Args{"--new", text}));
  // A type without a default application, and no file: nothing to start.
  EXPECT_FALSE(StartProgram({"write.exe", RecordingDesktop::desktop->Tree().Write(
                                              "x.unknown", std::string("\0\1bin", 5))}));
  EXPECT_FALSE(StartProgram({"write.exe"}));
}

TEST(StartProgramTest, ExplorerWithoutAFileManagerOnABusOpensTheFolder) {
  ASSERT_TRUE(StartProgram({"explorer", "/e,/select,/src/sub folder/main.c"}));
  EXPECT_EQ(RecordedArguments(*RecordingDesktop::opener), (Args{"/src/sub folder"}));
  ASSERT_TRUE(StartProgram({"explorer.exe", "/readme.txt"}));
  EXPECT_EQ(RecordedArguments(*RecordingDesktop::opener), (Args{"/readme.txt"}));
}

TEST(StartProgramTest, OtherProgramsStartAsTheyAre) {
  ASSERT_TRUE(StartProgram({"some-tool.exe", "a b"}));
  EXPECT_EQ(RecordedArguments(*RecordingDesktop::tool), (Args{"a b"}));
  EXPECT_FALSE(StartProgram({"hidemaru.exe", "/J1:0", "/src/a"}));
  EXPECT_FALSE(StartProgram({}));
}

}  // namespace
}  // namespace talve
