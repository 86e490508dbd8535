// Runs the built talve-batch (or another program) as a child process and
// captures its exit status and output streams.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_tree.h"

extern char** environ;

namespace talve::test {

struct BatchRun {
  int exitCode = -1;  // -1 when it could not be started or did not exit
  std::string out;
  std::string err;
};

inline std::string BatchProgram() {
  const char* dir = std::getenv("TALVE_TEST_BINARY_DIR");
  return dir ? std::string(dir) + "/bin/talve-batch" : std::string("talve-batch");
}

// Runs `program` with `args` and exactly the environment `envWords`
// ("NAME=value") in the folder `cwd` (the current one when empty), and
// captures its exit status and output. `stdoutPath` sends standard output to
// that file instead of `out`.
inline BatchRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string> envWords, const std::string& cwd = "",
                           const std::string& stdoutPath = "") {
  TempTree outputs;
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (std::string& word : envWords) env.push_back(word.data());
  env.push_back(nullptr);

  std::string outPath = stdoutPath.empty() ? outputs.Path("out") : stdoutPath;
  std::string errPath = outputs.Path("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  BatchRun run;
  pid_t pid = 0;
  int spawned = 0;
  if (cwd.empty()) {
    spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  } else {
    ScopedChdir here(cwd);
    spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (stdoutPath.empty()) run.out = ReadAll(outPath);
  run.err = ReadAll(errPath);
  return run;
}

// Runs talve-batch with `args` in the folder `cwd` (the current one when
// empty), with the caller's environment in a UTF-8 locale. `stdoutPath`
// sends standard output to that file instead of `out`.
inline BatchRun RunBatch(const std::vector<std::string>& args, const std::string& cwd = "",
                         const std::string& stdoutPath = "") {
  std::vector<std::string> envWords = {"LC_ALL=C.UTF-8"};
  for (char** entry = environ; *entry; ++entry) {
    if (std::string(*entry).rfind("LC_ALL=", 0) != 0) envWords.emplace_back(*entry);
  }
  return RunProgram(BatchProgram(), args, std::move(envWords), cwd, stdoutPath);
}

}  // namespace talve::test
