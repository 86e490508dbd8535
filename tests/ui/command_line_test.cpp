// talve's own command line, run as a user would: in a child process with no
// display at all, so that only answers given before Qt starts can pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/batch_runner.h"
#include "support/temp_tree.h"

namespace talve {
namespace {

// Runs the program once with exactly the environment listed here. The home and XDG folders belong
// to a tree that lives until this function returns, so the runs share no settings and find none of
// the user's own.
test::BatchRun RunTalve(const std::vector<std::string>& args) {
  test::TempTree tree;
  // Without the variable the bare name is passed on to RunProgram.
  const char* dir = std::getenv("TALVE_TEST_BINARY_DIR");
  std::string program = dir ? std::string(dir) + "/bin/talve" : std::string("talve");
  // Nothing of the caller's desktop: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
  return test::RunProgram(program, args,
                          {
                              "PATH=/usr/bin:/bin",
                              "HOME=" + tree.MakeFolder("home"),
                              "XDG_CONFIG_HOME=" + tree.MakeFolder("config"),
                              "XDG_STATE_HOME=" + tree.MakeFolder("state"),
                              "XDG_DATA_HOME=" + tree.MakeFolder("data"),
                              "XDG_RUNTIME_DIR=" + tree.MakeFolder("runtime"),
                              "LC_ALL=C.UTF-8",
                          });
}

// Counts line feeds, so a last line without one is not counted.
int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// In the third case a Qt option with its value stands before --help: neither the option nor the
// value may be taken for a bad argument or a folder.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  } cases[] = {
      {{"--help"}, "usage: talve [QT-OPTION]... [[--] FOLDER]"},
      {{"-h"}, "usage: talve [QT-OPTION]... [[--] FOLDER]"},
      {{"-style", "fusion", "--help"}, "usage: talve [QT-OPTION]... [[--] FOLDER]"},
      {{"--version"},
       "talve " + std::to_string(TALVE_VERSION_MAJOR) + "." + std::to_string(TALVE_VERSION_MINOR)},
      {{"-v"},
       "talve " + std::to_string(TALVE_VERSION_MAJOR) + "." + std::to_string(TALVE_VERSION_MINOR)},
  };
  for (const Case& c : cases) {
    const test::BatchRun run = RunTalve(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(run.exitCode, 0);
    // Only the first line is compared; if there is no line feed, find gives npos and the whole
    // output is taken.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstLine);
    EXPECT_EQ(run.err, "");
  }
}

// The hint names the argument at fault, which is the second folder and not the first. After "--"
// even -a counts as a folder, so -b is the one too many; likewise "fusion" belongs to -style,
// which makes "extra" the first folder and "more" the second.
TEST(CommandLine, BadArgumentsGetAOneLineHintAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string hint;
  } cases[] = {
      {{"--frobnicate"}, "talve: unknown argument '--frobnicate'; see talve --help\n"},
      {{"some/folder", "other"}, "talve: more than one folder ('other'); see talve --help\n"},
      {{"--", "-a", "-b"}, "talve: more than one folder ('-b'); see talve --help\n"},
      {{"-style", "fusion", "extra", "more"},
       "talve: more than one folder ('more'); see talve --help\n"},
      {{"-platform"}, "talve: -platform needs a value; see talve --help\n"},
  };
  for (const Case& c : cases) {
    const test::BatchRun run = RunTalve(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, c.hint);
    EXPECT_EQ(Lines(run.err), 1);
    // Hints go to standard error alone, while the help and version texts above go to standard
    // output alone.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace talve
