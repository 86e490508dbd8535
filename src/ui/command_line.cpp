#include "command_line.h"

#include <algorithm>
#include <string_view>

namespace talve {
namespace {

// Qt's documented options (QGuiApplication, QApplication and the X11
// platform), each also taken with two dashes, as Qt takes them.
constexpr std::string_view kQtOptionsWithValue[] = {
    "-platform",
    "-platformpluginpath",
    "-platformtheme",
    "-plugin",
    "-qwindowgeometry",
    "-geometry",
    "-qwindowicon",
    "-icon",
    "-qwindowtitle",
    "-title",
    "-session",
    "-display",
    "-name",
    "-style",
    "-stylesheet",
};
constexpr std::string_view kQtFlags[] = {
    "-reverse", "-widgetcount", "-nograb", "-dograb", "-sync", "-testability",
};
constexpr std::string_view kQtOptionsJoined[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

template <std::size_t N>
bool Among(std::string_view word, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

CommandLineCheck Refused(std::string_view why) {
  return {CommandLineAction::Refuse, "talve: " + std::string(why) + "; see talve --help\n", {}};
}

// Takes `arg` as the one FOLDER; false (with `check` refused) for a second.
bool TakeFolder(std::string_view arg, CommandLineCheck& check) {
  if (!check.folder.empty()) {
    check = Refused("more than one folder ('" + std::string(arg) + "')");
    return false;
  }
  check.folder = arg;
  if (check.folder.empty()) {
    check = Refused("an empty folder name");
    return false;
  }
  return true;
}

}  // namespace

CommandLineCheck CheckCommandLine(int argc, const char* const* argv) {
  CommandLineCheck check;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!TakeFolder(arg, check)) return check;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") return {CommandLineAction::ShowHelp, {}, {}};
    if (arg == "--version" || arg == "-v") return {CommandLineAction::ShowVersion, {}, {}};
    std::string_view option = arg;
    if (option.starts_with("--")) option.remove_prefix(1);
    if (Among(option, kQtOptionsWithValue)) {
      if (i + 1 >= argc) return Refused(std::string(arg) + " needs a value");
      ++i;
      continue;
    }
    if (Among(option, kQtFlags)) continue;
    if (std::any_of(std::begin(kQtOptionsJoined), std::end(kQtOptionsJoined),
                    [&](std::string_view joined) { return option.starts_with(joined); })) {
      continue;
    }
    return Refused("unknown argument '" + std::string(arg) + "'");
  }
  return check;
}

CommandLineCheck CheckLeftOverArguments(int argc, const char* const* argv) {
  CommandLineCheck check;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!TakeFolder(arg, check)) return check;
    } else {
      return Refused("unknown argument '" + std::string(arg) + "'");
    }
  }
  return check;
}

std::string HelpText() {
  return "usage: talve [QT-OPTION]... [[--] FOLDER]\n"
         "       talve --help | --version\n"
         "\n"
         "Opens the dialog that searches the files of a folder tree for a string and\n"
         "replaces it on request, in FOLDER when one is given (for a file: the folder\n"
         "it is in), as if the folder list had been used to go there. Qt's standard\n"
         "options, such as -platform NAME or -style NAME, are accepted.\n"
         "  -h, --help     show this text\n"
         "  -v, --version  show the version\n"
         "\n"
         "Exit status: 0 when the dialog has been closed, 2 for bad usage.\n";
}

std::string VersionText() {
  return "talve " + std::to_string(TALVE_VERSION_MAJOR) + "." +
         std::to_string(TALVE_VERSION_MINOR) + "\n";
}

}  // namespace talve
