// The platform's own programs that the built-in application entries name,
// given their Linux desktop counterparts: "explorer" shows a file in the
// file manager, "notepad.exe" opens the default text editor and "write.exe"
// the file's default application. Any other program is started as it is.
#pragma once

#include "process_start.h"

namespace talve {

// Starts `words` (filled in already): the three names above (letter case
// ignored, ".exe" optional) through the desktop, anything else with
// StartDetached. True once something has been started.
bool StartProgram(const CommandWords& words);

// The item that an explorer command line ("/e,/select,<item>", "/n,<object>",
// "<object>") names, and whether it is to be shown selected in its folder
// (else opened). `tail` is the command line after the program's name.
struct ExplorerRequest {
  std::string object;
  bool select = false;
};
ExplorerRequest ParseExplorerArguments(std::string_view tail);

}  // namespace talve
