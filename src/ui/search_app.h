// The application object: makes the main dialog, runs it modally, and ends
// the process when the dialog ends.
#pragma once

#include <string>

namespace talve {

class SearchApp {
 public:
  // Sets the code page from the locale, the dialog font's substitutes and
  // Qt's Japanese texts, then runs the dialog. Returns the process's exit code.
  int Run(int argc, char** argv);

 private:
  // Runs the dialog; false, as there is no message loop of the program's own after it.
  bool InitInstance();

  std::string startFolder_;  // the command line's FOLDER, absolute; empty for none
};

}  // namespace talve
