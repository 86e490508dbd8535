// talve's own command line, run as a user would: in a child process with no
// display at all, so that only answers given before Qt starts can pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace talve {
namespace {

struct TalveRun {
  int exitCode = -1;  // -1: not started, or ended by a signal
  std::string out, err;
};

TalveRun RunTalve(const std::vector<std::string>& args) {
  test::TempTree tree;
  const char* dir = std::getenv("TALVE_TEST_BINARY_DIR");
  std::string program = dir ? std::string(dir) + "/bin/talve" : std::string("talve");
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Nothing of the caller's desktop: no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
  std::vector<std::string> envWords = {
      "PATH=/usr/bin:/bin",
      "HOME=" + tree.MakeFolder("home"),
      "XDG_CONFIG_HOME=" + tree.MakeFolder("config"),
      "XDG_STATE_HOME=" + tree.MakeFolder("state"),
      "XDG_DATA_HOME=" + tree.MakeFolder("data"),
      "XDG_RUNTIME_DIR=" + tree.MakeFolder("runtime"),
      "LC_ALL=C.UTF-8",
  };
  std::vector<char*> env;
  for (std::string& word : envWords) env.push_back(word.data());
  env.push_back(nullptr);
  const std::string outPath = tree.Path("out"), errPath = tree.Path("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  TalveRun run;
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = test::ReadAll(outPath);
  run.err = test::ReadAll(errPath);
  return run;
}

int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  } cases[] = {
      {{"--help"}, "usage: talve [QT-OPTION]..."},
      {{"-h"}, "usage: talve [QT-OPTION]..."},
      {{"-style", "fusion", "--help"}, "usage: talve [QT-OPTION]..."},
      {{"--version"}, "talve " + std::to_string(TALVE_VERSION_MAJOR) + "." +
                          std::to_string(TALVE_VERSION_MINOR)},
      {{"-v"}, "talve " + std::to_string(TALVE_VERSION_MAJOR) + "." +
                   std::to_string(TALVE_VERSION_MINOR)},
  };
  for (const Case& c : cases) {
    const TalveRun run = RunTalve(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstLine);
    EXPECT_EQ(run.err, "");
  }
}

TEST(CommandLine, BadArgumentsGetAOneLineHintAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string hint;
  } cases[] = {
      {{"--frobnicate"}, "talve: unknown argument '--frobnicate'; see talve --help\n"},
      {{"some/folder"}, "talve: unknown argument 'some/folder'; see talve --help\n"},
      {{"-style", "fusion", "extra"}, "talve: unknown argument 'extra'; see talve --help\n"},
      {{"-platform"}, "talve: -platform needs a value; see talve --help\n"},
  };
  for (const Case& c : cases) {
    const TalveRun run = RunTalve(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, c.hint);
    EXPECT_EQ(Lines(run.err), 1);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace talve
