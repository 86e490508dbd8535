// Starting programs from command lines: the split, the placeholder filling,
// the PATH lookup, and real starts of a recording program.
#include "process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "codepage.h"
#include "support/recording_program.h"
#include "support/temp_tree.h"

namespace talve {
namespace {

using test::RecordingProgram;
using test::TempTree;

// The label appears in failure messages, since the generated test name carries only the index.
struct SplitCase {
  const char* label;
  std::string line;
  CommandWords words;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWords) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().words) << GetParam().label;
}

// Double quotes group and are then removed, so a"b c"d is the one word ab cd. Single quotes,
// backslashes and dollar signs are ordinary characters: 'y z' falls apart into 'y and z'.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    testing::Values(
        SplitCase{"empty", "", {}}, SplitCase{"blank", "   ", {}},
        SplitCase{"spaces separate, runs count once", "  a   b  ", {"a", "b"}},
        SplitCase{"quotes group", "\"a b\" c", {"a b", "c"}},
        SplitCase{"quotes inside a word", "a\"b c\"d", {"ab cd"}},
        SplitCase{"empty quotes are a word", "a \"\"", {"a", ""}},
        SplitCase{"an open quote runs to the end", "x \"a  b", {"x", "a  b"}},
        SplitCase{"a tab is no separator", "a\tb", {"a\tb"}},
        SplitCase{"nothing else is interpreted", "a\\b $x 'y z'", {"a\\b", "$x", "'y", "z'"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::to_string(info.index); });

// Each call fills one place. The first takes the %f inside "-a%fb" and leaves the later one; the
// space in "one two" does not split the word. The second fills with nothing and leaves an empty
// word instead of removing it. The third finds no placeholder, returns false and changes nothing.
TEST(FillPlaceholderTest, FillsTheFirstOccurrenceAcrossWordsInsideItsWord) {
  CommandWords words{"x", "-a%fb", "%f"};
  EXPECT_TRUE(FillPlaceholder(words, "%f", "one two"));
  EXPECT_EQ(words, (CommandWords{"x", "-aone twob", "%f"}));
  EXPECT_TRUE(FillPlaceholder(words, "%f", ""));
  EXPECT_EQ(words, (CommandWords{"x", "-aone twob", ""}));
  EXPECT_FALSE(FillPlaceholder(words, "%f", "z"));
  EXPECT_EQ(words, (CommandWords{"x", "-aone twob", ""}));
}

// Compared byte by byte, the name would also be found in the first word, one byte in. The search
// has to step by whole characters, so only the second word may be filled.
TEST(FillPlaceholderTest, NeverMatchesInsideADoubleByteCharacter) {
  SetCodePage(CodePageKind::Cp932);
  // 0x83 0x68 is one character; its second byte is the letter h.
  CommandWords words{"\x83hidemaru.exe", "hidemaru.exe"};
  EXPECT_TRUE(FillPlaceholder(words, "hidemaru.exe", "H"));
  EXPECT_EQ(words, (CommandWords{"\x83hidemaru.exe", "H"}));
  // The code page is shared by the whole program, so it is put back for the tests that follow.
  SetCodePage(CodePageKind::Utf8);
}

class ProgramLookupTest : public testing::Test {
 protected:
  // The folder on PATH holds one program and two things that must be passed over: a file without
  // the execute bit and a folder that has it. The missing folder ahead of it on PATH must not end
  // the lookup.
  void SetUp() override {
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    tree_.Write("bin/tool", "#!/bin/sh\n");
    chmod(tree_.Path("bin/tool").c_str(), 0755);
    tree_.Write("bin/plain", "not a program\n");
    tree_.MakeFolder("bin/folder");
    chmod(tree_.Path("bin/folder").c_str(), 0755);
    setenv("PATH", ("/nonexistent:" + tree_.Path("bin")).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  TempTree tree_;
  std::string oldPath_;
};

TEST_F(ProgramLookupTest, FindsExecutableFilesOnPath) {
  EXPECT_EQ(FindProgram("tool"), tree_.Path("bin/tool"));
  // An .exe ending in either case is dropped to find the plain name.
  EXPECT_EQ(FindProgram("tool.exe"), tree_.Path("bin/tool"));
  EXPECT_EQ(FindProgram("tool.EXE"), tree_.Path("bin/tool"));
  EXPECT_EQ(FindProgram("plain"), "");
  EXPECT_EQ(FindProgram("folder"), "");
  EXPECT_EQ(FindProgram("missing"), "");
  EXPECT_EQ(FindProgram(""), "");
  // A name with a slash is no PATH lookup: it comes back unchanged, even though nothing exists
  // there.
  EXPECT_EQ(FindProgram("./anything/at all"), "./anything/at all");
}

// The leading colon makes the first entry empty, which by the POSIX rule means the current folder;
// the result is "./tool" and not an absolute path.
TEST_F(ProgramLookupTest, AnEmptyPathEntryIsTheCurrentFolder) {
  setenv("PATH", ":/nonexistent", 1);
  test::ScopedChdir inBin(tree_.Path("bin"));
  EXPECT_EQ(FindProgram("tool"), "./tool");
}

class StartDetachedTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    // Only the test's own programs: what the machine has installed plays no part.
    setenv("PATH", program_.Folder().c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("TALVE_PROBE_FD");
  }

  TempTree tree_;
  // Built from tree_, so it has to be declared after it.
  RecordingProgram program_{tree_, "bin", "talve-record"};
  std::string oldPath_;
};

TEST_F(StartDetachedTest, EachWordReachesTheProgramAsOneArgument) {
  // 5005 bytes, longer than Linux's PATH_MAX of 4096, so a path-sized buffer on the way would cut
  // it.
  const std::string longArgument = "/" + std::string(5000, 'x') + "/end";
  // Each of these words would be split, expanded or dropped if a shell or a rejoined command line
  // stood between the start and the program.
  const CommandWords words{"talve-record", "a b",
                           "\"quoted\"",   "$(touch pwned); `id` $HOME",
                           "-rf",          "\xE3\x80\x80wide space",
                           "line\nbreak",  "",
                           longArgument};
  ASSERT_TRUE(StartDetached(words));
  std::optional<test::Recording> recording = program_.Wait();
  ASSERT_TRUE(recording);
  EXPECT_EQ(recording->arguments, CommandWords(words.begin() + 1, words.end()));
  EXPECT_NE(access(tree_.Path("bin/pwned").c_str(), F_OK), 0);
}

TEST_F(StartDetachedTest, RunsDetachedInTheCurrentFolderAndLeavesNoChild) {
  test::ScopedChdir inTree(tree_.MakeFolder("work folder"));
  const int probe = open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(probe, 0);
  // The recording program learns the descriptor's number from the environment and reports whether
  // it is open there.
  setenv("TALVE_PROBE_FD", std::to_string(probe).c_str(), 1);
  ASSERT_TRUE(StartDetached({"talve-record"}));
  std::optional<test::Recording> recording = program_.Wait();
  // Closed only after the recording has arrived, so the descriptor is open here for the whole
  // start and could have been inherited.
  close(probe);
  ASSERT_TRUE(recording);
  char real[4096];
  // The temporary folder may be reached through a symbolic link, so the path is resolved before it
  // is compared with the folder the program reports.
  ASSERT_NE(realpath(tree_.Path("work folder").c_str(), real), nullptr);
  EXPECT_EQ(recording->folder, real);
  // A session other than the test's own shows that the program was detached from it.
  EXPECT_NE(recording->session, std::to_string(getsid(0)));
  EXPECT_EQ(recording->input, "/dev/null");
  EXPECT_FALSE(recording->sawDescriptor);
  EXPECT_TRUE(recording->arguments.empty());
  // The start reaped its helper and the program is no child of ours.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// One file has the execute bit but no interpreter line, the other has the line but not the bit;
// neither may start. The first is tried by name and by path, so a fallback that hands such text to
// a shell would show in both.
TEST_F(StartDetachedTest, FailsWhenNothingCanBeExecuted) {
  tree_.Write("bin/not-a-program", "just text, no interpreter line\n");
  chmod(tree_.Path("bin/not-a-program").c_str(), 0755);
  tree_.Write("bin/no-exec-bit", "#!/bin/sh\n");
  EXPECT_FALSE(StartDetached({}));
  EXPECT_FALSE(StartDetached({""}));
  EXPECT_FALSE(StartDetached({"no-such-program-anywhere", "x"}));
  EXPECT_FALSE(StartDetached({"not-a-program"}));
  EXPECT_FALSE(StartDetached({tree_.Path("bin/not-a-program")}));
  EXPECT_FALSE(StartDetached({tree_.Path("bin/no-exec-bit")}));
  EXPECT_FALSE(StartDetached({tree_.Path("bin")}));
  errno = 0;
  // A failed start must not leave a child behind either.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace talve
