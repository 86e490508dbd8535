// Runs part of a test in a forked child, as an unprivileged user when the
// test runs as root: root passes every permission check, so a case about
// refused access can only be seen by another user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace talve::test {

// The unprivileged user ("nobody") a root test hands its fixtures to.
inline constexpr uid_t kNobody = 65534;

enum class ChildUser {
  Same,          // the child keeps the caller's user
  Unprivileged,  // as root the child becomes kNobody; otherwise as Same
};

// Runs `body` in a child process and returns whether it passed there: no
// failed assertion and a normal exit.
bool PassesInChild(const std::function<void()>& body, ChildUser user);

// Makes `user` the owner of `root` and of everything below it, links
// themselves rather than their targets.
void ChownTree(const std::string& root, uid_t user);

// As root, hands `root` and everything below it to kNobody, so that an
// Unprivileged child may work there; otherwise nothing needs doing.
void ShareWithUnprivilegedChild(const std::string& root);

}  // namespace talve::test
