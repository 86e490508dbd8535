// A throw-away replace journal for one test ($XDG_STATE_HOME in a temporary
// tree), and a small tmpfs that a test running as root mounts for itself.
#pragma once

#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "support/temp_tree.h"

namespace talve::test {

class JournalEnv {
 public:
  JournalEnv() { PointAt(tree_.MakeFolder("state")); }
  // The journal under `stateHome` (which must exist) instead.
  explicit JournalEnv(const std::string& stateHome) { PointAt(stateHome); }
  ~JournalEnv() {
    if (hadOld_) {
      setenv("XDG_STATE_HOME", old_.c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
  }
  JournalEnv(const JournalEnv&) = delete;
  JournalEnv& operator=(const JournalEnv&) = delete;

  std::string Folder() const { return stateHome_ + "/talve/replace-journal"; }

 private:
  void PointAt(const std::string& stateHome) {
    const char* old = getenv("XDG_STATE_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    stateHome_ = stateHome;
    setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
  }

  TempTree tree_;
  std::string stateHome_;
  bool hadOld_ = false;
  std::string old_;
};

// A tmpfs of `size` bytes at a fresh folder, unmounted at the end; Mounted()
// is false when the test may not mount (not root, no tmpfs).
class TmpfsMount {
 public:
  explicit TmpfsMount(std::size_t size) {
    point_ = tree_.MakeFolder("mnt");
    std::string options = "size=" + std::to_string(size) + ",mode=0755";
    mounted_ = geteuid() == 0 && mount("tmpfs", point_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) umount2(point_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Root() const { return point_; }
  std::string Path(const std::string& relative) const { return point_ + "/" + relative; }

 private:
  TempTree tree_;
  std::string point_;
  bool mounted_ = false;
};

}  // namespace talve::test
