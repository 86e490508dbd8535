// The program's own command line: --help and --version, answered before any
// window system is needed, and Qt's standard options, which Qt takes itself.
// Anything else is refused with a hint.
#pragma once

#include <string>

namespace talve {

enum class CommandLineAction { RunDialog, ShowHelp, ShowVersion, Refuse };

struct CommandLineCheck {
  CommandLineAction action = CommandLineAction::RunDialog;
  std::string hint;  // for Refuse: one line, ending in a line feed
};

// Looks at argv[1..argc-1] without changing them.
CommandLineCheck CheckCommandLine(int argc, const char* const* argv);

// What is left after Qt took its options (argv[0] aside) is not ours either.
CommandLineCheck CheckLeftOverArguments(int argc, const char* const* argv);

std::string HelpText();
std::string VersionText();

}  // namespace talve
