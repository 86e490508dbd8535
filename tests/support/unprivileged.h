// Permission checks in tests that may run as root: for one scope the process
// acts as the unprivileged user 65534, since root passes every such check.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace talve::test {

inline constexpr uid_t kUnprivilegedUser = 65534;

// As root: effective user and group 65534, no supplementary groups, until the
// scope ends. Otherwise nothing changes (the user is unprivileged already).
class ScopedUnprivileged {
 public:
  ScopedUnprivileged() {
    if (geteuid() != 0) return;
    savedGroup_ = getegid();
    const int count = getgroups(0, nullptr);
    savedGroups_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && getgroups(count, savedGroups_.data()) != count) savedGroups_.clear();
    if (setgroups(0, nullptr) != 0 || setegid(kUnprivilegedUser) != 0 ||
        seteuid(kUnprivilegedUser) != 0) {
      Restore();
      throw std::runtime_error("cannot become the unprivileged user");
    }
    active_ = true;
  }
  ~ScopedUnprivileged() {
    if (active_) Restore();
  }
  ScopedUnprivileged(const ScopedUnprivileged&) = delete;
  ScopedUnprivileged& operator=(const ScopedUnprivileged&) = delete;

 private:
  void Restore() {
    // Later tests would run with the wrong rights: better stop here.
    if (seteuid(0) != 0 || setegid(savedGroup_) != 0 ||
        setgroups(savedGroups_.size(), savedGroups_.data()) != 0) {
      std::perror("cannot become root again");
      std::abort();
    }
  }

  bool active_ = false;
  gid_t savedGroup_ = 0;
  std::vector<gid_t> savedGroups_;
};

}  // namespace talve::test
