// A throw-away per-user settings folder: $XDG_CONFIG_HOME points into a
// temporary tree for one test, and the per-user store starts afresh.
#pragma once

#include <stdlib.h>

#include <string>

#include "codepage.h"
#include "registry_store.h"
#include "support/temp_tree.h"

namespace talve::test {

class StoreEnv {
 public:
  StoreEnv() {
    const char* old = getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_CONFIG_HOME", tree_.Path("config").c_str(), 1);
    SetCodePage(CodePageKind::Utf8);
    RegistryStore::ResetCurrentUser();
  }
  ~StoreEnv() {
    RegistryStore::ResetCurrentUser();
    if (hadOld_) {
      setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  StoreEnv(const StoreEnv&) = delete;
  StoreEnv& operator=(const StoreEnv&) = delete;

  const TempTree& Tree() const { return tree_; }
  std::string Folder() const { return tree_.Path("config/talve"); }
  std::string File() const { return tree_.Path("config/talve/user.reg"); }
  // Forgets what this process holds in memory, as a restart would.
  void Restart() const { RegistryStore::ResetCurrentUser(); }

 private:
  TempTree tree_;
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace talve::test
