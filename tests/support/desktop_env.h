// A desktop of its own for tests that start programs or ask for associations:
// HOME, XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME and XDG_CONFIG_DIRS
// point into a temporary tree with a MIME database (globs2), desktop entries
// and a mimeapps.list, and PATH holds only the tree's "bin" folder, so that
// neither the machine's associations nor the programs it has installed play a
// part. GIO reads these folders at its first use, so a test program fills the
// desktop before any test runs.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_tree.h"

namespace talve::test {

class DesktopEnv {
 public:
  DesktopEnv() {
    setenv("PATH", tree_.MakeFolder("bin").c_str(), 1);
    setenv("HOME", tree_.MakeFolder("home").c_str(), 1);
    setenv("XDG_DATA_HOME", tree_.MakeFolder("data").c_str(), 1);
    setenv("XDG_DATA_DIRS", tree_.MakeFolder("none").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tree_.MakeFolder("config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", tree_.Path("none").c_str(), 1);
    // No session bus of the machine's either.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", tree_.MakeFolder("runtime").c_str(), 1);
    chmod(tree_.Path("runtime").c_str(), 0700);
  }

  // File names matching `glob` ("*.ext") have the MIME type `type`.
  void AddType(const std::string& type, const std::string& glob) {
    globs_ += "50:" + type + ":" + glob + "\n";
    tree_.Write("data/mime/globs2", "# talve test globs\n" + globs_);
  }
  // A desktop entry `id` with this Exec value, the default application for `type`.
  void AddDefaultApplication(const std::string& id, const std::string& exec,
                             const std::string& type) {
    tree_.Write("data/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + id +
                                               "\nExec=" + exec + "\nMimeType=" + type + ";\n");
    defaults_ += type + "=" + id + "\n";
    tree_.Write("config/mimeapps.list", "[Default Applications]\n" + defaults_);
  }

  const TempTree& Tree() const { return tree_; }

 private:
  TempTree tree_;
  std::string globs_;
  std::string defaults_;
};

}  // namespace talve::test
