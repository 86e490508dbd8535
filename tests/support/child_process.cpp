#include "support/child_process.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "support/temp_tree.h"

namespace talve::test {

bool PassesInChild(const std::function<void()>& body, ChildUser user) {
  // The other user keeps the journal of its replaces where it may write.
  std::unique_ptr<TempTree> childState;
  if (user == ChildUser::Unprivileged && geteuid() == 0) {
    childState = std::make_unique<TempTree>();
    ChownTree(childState->Root(), kNobody);
  }
  std::cout.flush();
  pid_t child = fork();
  if (child == 0) {
    if (user == ChildUser::Unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(3);
    }
    if (childState) setenv("XDG_STATE_HOME", childState->Root().c_str(), 1);
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ChownTree(const std::string& root, uid_t user) {
  if (lchown(root.c_str(), user, user) != 0) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (lchown(entry.path().c_str(), user, user) != 0) return;
  }
}

void ShareWithUnprivilegedChild(const std::string& root) {
  if (geteuid() == 0) ChownTree(root, kNobody);
}

}  // namespace talve::test
