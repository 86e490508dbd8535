#include "process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "codepage.h"
#include "descriptor_limit.h"

extern char** environ;

namespace talve {
namespace {

// Descriptors above this are not looked at where close_range is missing.
constexpr int kMaxCheckedDescriptors = 65536;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string SearchPathFolders(std::string_view name) {
  if (name.empty()) return {};
  std::string folders;
  if (const char* path = getenv("PATH")) {
    folders = path;
  } else {
    folders.resize(confstr(_CS_PATH, nullptr, 0));
    if (!folders.empty()) confstr(_CS_PATH, folders.data(), folders.size());
    folders = folders.c_str();
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = folders.find(':', start);
    std::string folder = folders.substr(start, colon == std::string::npos ? colon : colon - start);
    // An empty entry is the current folder, as for the shell.
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) return {};
    start = colon + 1;
  }
}

bool EndsWithExe(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  LowerAscii(tail);
  return tail == ".exe";
}

int DescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kMaxCheckedDescriptors;
  }
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kMaxCheckedDescriptors));
}

// What the processes between fork and exec need, made before the fork: after
// it only async-signal-safe calls are allowed (the dialog has more threads).
struct ChildPlan {
  const char* program;
  char* const* argv;
  int nullFd;
  int reportFd;
  int descriptorLimit;
  rlim_t inheritedLimit;  // the soft limit the dialog was started with
};

[[noreturn]] void ReportFailure(int reportFd, int error) {
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// The program starts as from a fresh login: no blocked or ignored signals
// inherited from the dialog, no descriptors but the standard three.
void PrepareProgram(const ChildPlan& plan) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      sigaction(signal, &byDefault, nullptr);
    }
  }
  if (plan.nullFd >= 0) dup2(plan.nullFd, STDIN_FILENO);
  // The dialog raised its own limit; programs that still use select() want
  // the one they would have had.
  struct rlimit limit;
  if (plan.inheritedLimit != RLIM_INFINITY && getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
      plan.inheritedLimit < limit.rlim_cur) {
    limit.rlim_cur = plan.inheritedLimit;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < plan.descriptorLimit; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

// The middle process: leaves the dialog's session, forks the program and
// ends at once, so that the program is adopted by init and never becomes a
// zombie of ours.
[[noreturn]] void RunMiddle(const ChildPlan& plan) {
  setsid();
  const pid_t program = fork();
  if (program < 0) ReportFailure(plan.reportFd, errno);
  if (program > 0) _exit(0);
  PrepareProgram(plan);
  execve(plan.program, plan.argv, environ);
  ReportFailure(plan.reportFd, errno);
}

}  // namespace

CommandWords SplitCommandLine(std::string_view line) {
  CommandWords words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  // Code-page characters never hold 0x20 or 0x22 as a later byte, so bytes do.
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool FillPlaceholder(CommandWords& words, std::string_view placeholder, std::string_view value) {
  for (std::string& word : words) {
    const std::size_t at = FindMultibyte(word, placeholder);
    if (at != std::string_view::npos) {
      word.replace(at, placeholder.size(), value);
      return true;
    }
  }
  return false;
}

std::string FindProgram(std::string_view name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) return std::string(name);
  std::string found = SearchPathFolders(name);
  if (found.empty() && EndsWithExe(name))
    found = SearchPathFolders(name.substr(0, name.size() - 4));
  return found;
}

bool StartDetached(const CommandWords& words) {
  if (words.empty()) return false;
  const std::string program = FindProgram(words.front());
  if (program.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  // The program's exec closes the write end (close-on-exec); a failure
  // writes its errno into it first.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const ChildPlan plan{program.c_str(), argv.data(),       nullFd,
                       report[1],       DescriptorLimit(), InheritedDescriptorLimit()};
  const pid_t middle = fork();
  if (middle == 0) RunMiddle(plan);
  close(report[1]);
  if (nullFd >= 0) close(nullFd);
  if (middle < 0) {
    close(report[0]);
    return false;
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace talve
