// The program's own command line: --help and --version, answered before any
// window system is needed, Qt's standard options, which Qt takes itself, and
// one FOLDER (or a file, for its folder) to start in, as a file manager's
// "Open With" hands it over. Anything else is refused with a hint.
#pragma once

#include <string>

namespace talve {

enum class CommandLineAction { RunDialog, ShowHelp, ShowVersion, Refuse };

struct CommandLineCheck {
  CommandLineAction action = CommandLineAction::RunDialog;
  std::string hint;    // for Refuse: one line, ending in a line feed
  std::string folder;  // for RunDialog: the FOLDER given, as given; empty for none
};

// Looks at argv[1..argc-1] without changing them.
CommandLineCheck CheckCommandLine(int argc, const char* const* argv);

// What is left after Qt took its options (argv[0] aside): at most one FOLDER,
// "--" before it allowed; anything else is not ours either.
CommandLineCheck CheckLeftOverArguments(int argc, const char* const* argv);

std::string HelpText();
std::string VersionText();

}  // namespace talve
