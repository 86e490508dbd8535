// A small program for start tests: a shell script that writes where and how
// it was started (current folder, session, standard input, whether a given
// descriptor reached it, its arguments) to a file beside it and ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_tree.h"

namespace talve::test {

struct Recording {
  std::string folder;                  // its current folder, links resolved
  std::string session;                 // its session id
  std::string input;                   // what its standard input is
  bool sawDescriptor = false;          // TALVE_PROBE_FD was open in it
  std::vector<std::string> arguments;  // without the program's name
};

class RecordingProgram {
 public:
  // Writes the program as `folder`/`name` (made executable).
  RecordingProgram(const TempTree& tree, const std::string& folder, const std::string& name)
      : folder_(tree.MakeFolder(folder)), path_(folder_ + "/" + name), record_(path_ + ".record") {
    tree.Write(folder + "/" + name,
               "#!/bin/sh\n"
               // Its own tools, whatever PATH the test gave the program that started it.
               "PATH=/usr/bin:/bin\n"
               "out='" +
                   record_ +
                   "'\n"
                   "{\n"
                   "  printf '%s\\n' \"$(pwd -P)\"\n"
                   "  cut -d' ' -f6 /proc/$$/stat\n"
                   "  readlink /proc/$$/fd/0\n"
                   "  if [ -n \"$TALVE_PROBE_FD\" ] && [ -e /proc/$$/fd/$TALVE_PROBE_FD ]; then\n"
                   "    echo yes; else echo no; fi\n"
                   "  for a in \"$@\"; do printf '%s\\0' \"$a\"; done\n"
                   "} > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
    chmod(path_.c_str(), 0755);
  }

  const std::string& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }

  // The record of the last start, waiting up to `timeout` for it; the record
  // is taken away, so that the next start writes a new one.
  std::optional<Recording> Wait(
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (access(record_.c_str(), F_OK) != 0) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string text = ReadAll(record_);
    unlink(record_.c_str());
    Recording recording;
    std::size_t at = 0;
    std::string* const lines[] = {&recording.folder, &recording.session, &recording.input};
    for (std::string* line : lines) {
      const std::size_t end = text.find('\n', at);
      *line = text.substr(at, end - at);
      at = end + 1;
    }
    const std::size_t end = text.find('\n', at);
    recording.sawDescriptor = text.substr(at, end - at) == "yes";
    for (at = end + 1; at < text.size();) {
      const std::size_t nul = text.find('\0', at);
      recording.arguments.push_back(text.substr(at, nul - at));
      at = nul + 1;
    }
    return recording;
  }

  // True when a record appears within `timeout` (for starts that must not happen).
  bool Recorded(std::chrono::milliseconds timeout) const { return Wait(timeout).has_value(); }

 private:
  std::string folder_;
  std::string path_;
  std::string record_;
};

}  // namespace talve::test
