#include "batch_options.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "option_boxes.h"
#include "option_interlocks.h"
#include "search_state.h"
#include "walk_threads.h"

namespace talve::batch {
namespace {

// The boxes that a flag of their own name checks: the exclusion box comes with
// its list (--exclude TEXT), and a message at the end would only repeat the
// status lines.
constexpr bool IsPlainFlag(const OptionBox& box) {
  return box.flag != kOptExclude && box.flag != kOptMessageAtEnd;
}

// The buffers of the dialog's boxes: a longer text would be searched or
// written cut, which a box never lets the user type.
struct TextLimit {
  const char* name;
  std::string BatchOptions::*field;
  std::size_t maxBytes;
};

constexpr TextLimit kTextLimits[] = {
    {"STRING", &BatchOptions::searchString, kMaxSearchStringBytes},
    {"--replace TEXT", &BatchOptions::replacement, kMaxSearchStringBytes},
    {"--mask TEXT", &BatchOptions::mask, kMaxBoxTextBytes},
    {"--exclude TEXT", &BatchOptions::excludeText, kMaxBoxTextBytes},
};

bool TextsFit(const BatchOptions& options, std::string& error) {
  for (const TextLimit& limit : kTextLimits) {
    const std::size_t length = (options.*limit.field).size();
    if (length > limit.maxBytes) {
      error = std::string(limit.name) + " is longer than " + std::to_string(limit.maxBytes) +
              " bytes (" + std::to_string(length) + ")";
      return false;
    }
  }
  return true;
}

bool SetFlag(std::string_view arg, BatchOptions& options) {
  if (arg.substr(0, 2) != "--") return false;
  for (const OptionBox& box : kOptionBoxes) {
    if (IsPlainFlag(box) && arg.substr(2) == box.name) {
      options.boxes = WithOption(options.boxes, box.flag, true);
      return true;
    }
  }
  return false;
}

// --undo and --journal stand alone: they neither search nor replace.
bool JournalCommandAlone(int argc, const BatchOptions& options, std::string& error) {
  if (argc == 2) return true;
  error = std::string(options.undo ? "--undo" : "--journal") + " takes no other arguments";
  return false;
}

bool ParseThreads(std::string_view text, int& threads) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
  return error == std::errc() && end == text.data() + text.size() && threads >= 1 &&
         threads <= kMaxWalkThreads;
}

bool ParseEncoding(std::string_view text, bool& detect) {
  if (text != "auto" && text != "system") return false;
  detect = text == "auto";
  return true;
}

// "--color", "--color=WHEN" (and grep's spelling "--colour"): true when `arg`
// is one; `valid` says whether WHEN is auto, always or never.
bool ParseColor(std::string_view arg, ColorMode& mode, bool& valid) {
  std::string_view when = "auto";
  if (arg.starts_with("--colour"))
    arg.remove_prefix(8);
  else if (arg.starts_with("--color"))
    arg.remove_prefix(7);
  else
    return false;
  if (!arg.empty()) {
    if (arg[0] != '=') return false;
    when = arg.substr(1);
  }
  valid = true;
  if (when == "auto") {
    mode = ColorMode::kAuto;
  } else if (when == "always") {
    mode = ColorMode::kAlways;
  } else if (when == "never") {
    mode = ColorMode::kNever;
  } else {
    valid = false;
  }
  return true;
}

}  // namespace

bool ParseBatchOptions(int argc, char** argv, BatchOptions& options, std::string& error) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      options.help = true;
      return true;
    } else if (arg == "--version") {
      options.version = true;
      return true;
    } else if (arg == "--archives") {
      options.searchArchives = true;
    } else if (arg == "--regex-replace") {
      options.regexReplace = true;
    } else if (arg == "--undo" || arg == "--journal") {
      (arg == "--undo" ? options.undo : options.journal) = true;
    } else if (arg == "--threads") {
      if (i + 1 >= argc || !ParseThreads(argv[++i], options.threads)) {
        error = "--threads needs a number from 1 to " + std::to_string(kMaxWalkThreads);
        return false;
      }
    } else if (arg == "--encoding") {
      if (i + 1 >= argc || !ParseEncoding(argv[++i], options.detectEncoding)) {
        error = "--encoding needs auto or system";
        return false;
      }
    } else if (bool valid = false; ParseColor(arg, options.color, valid)) {
      if (!valid) {
        error = "--color needs auto, always or never";
        return false;
      }
    } else if (arg == "--mask" || arg == "--exclude" || arg == "--replace") {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      if (arg == "--mask") {
        options.mask = argv[++i];
      } else if (arg == "--replace") {
        options.replace = true;
        options.replacement = argv[++i];
      } else {
        options.boxes = WithOption(options.boxes, kOptExclude, true);
        options.excludeText = argv[++i];
      }
    } else if (!SetFlag(arg, options)) {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  if (options.undo || options.journal) return JournalCommandAlone(argc, options, error);
  if (positional.size() != 2) {
    error = "expected FOLDER and STRING";
    return false;
  }
  if (options.Has(kOptBackup) && !options.replace) {
    error = "--backup needs --replace";
    return false;
  }
  if (options.regexReplace && (!options.replace || !options.Has(kOptRegex))) {
    error = "--regex-replace needs --regex and --replace";
    return false;
  }
  // The program builds a fuzzy search's expression: its groups are none of the user's.
  if (options.regexReplace && options.Has(kOptFuzzy)) {
    error = "--regex-replace cannot follow --fuzzy";
    return false;
  }
  // Without the switch, the dialog's Replace button stays disabled after a
  // regular-expression search.
  if (options.replace && !options.regexReplace &&
      (options.Has(kOptRegex) || options.Has(kOptFuzzy))) {
    error = "--replace cannot follow --regex or --fuzzy";
    return false;
  }
  options.folder = positional[0];
  options.searchString = positional[1];
  return TextsFit(options, error);
}

void ApplyOptionInterlocks(BatchOptions& options) {
  // As the dialog's boxes would be checked, one after another.
  options.boxes = InterlockedOptions(options.boxes);
}

std::string UsageText() {
  return "usage: talve-batch [--mask TEXT] [--case] [--subfolders] [--regex] [--fuzzy]\n"
         "                   [--binary] [--one-hit] [--exclude TEXT]\n"
         "                   [--replace TEXT [--backup] [--regex-replace]] [--threads N]\n"
         "                   [--encoding auto|system] [--color[=WHEN]] [--archives]\n"
         "                   FOLDER STRING\n"
         "       talve-batch --help | --version | --undo | --journal\n"
         "\n"
         "Searches the files of FOLDER for STRING as the dialog's Search button does.\n"
         "  --mask TEXT     file-mask text (default empty, which searches \"*.*\")\n"
         "  --case          case-sensitive\n"
         "  --subfolders    search subfolders too\n"
         "  --regex         STRING is a regular expression (implies --case)\n"
         "  --fuzzy         fuzzy regular expression (implies --regex)\n"
         "  --binary        binary search (clears --case, --regex and --fuzzy)\n"
         "  --one-hit       after one hit go on to the next file\n"
         "  --exclude TEXT  skip files with these extensions, e.g. \"COM EXE DLL\"\n"
         "  --replace TEXT  then replace STRING by TEXT on every listed line, as the\n"
         "                  Replace button does, the question answered with Yes\n"
         "  --backup        keep each old text as a backup (\".bak\")\n"
         "  --regex-replace with --regex: --replace replaces every match of the\n"
         "                  expression on the listed lines, TEXT with \\0 (the match),\n"
         "                  \\1 to \\9 (groups), \\k<name> (a named group) and \\\\ (a\n"
         "                  backslash); any other backslash in TEXT is refused\n"
         "  --undo          undo the last replace run not undone yet, as the menu\n"
         "                  command does, the question answered with Yes\n"
         "  --journal       list the replace runs the journal holds, oldest first\n"
         "  --threads N     search files on N threads (default: one per core)\n"
         "  --encoding auto|system\n"
         "                  auto (the default): search, show and replace each file in\n"
         "                  the encoding found in it (UTF-8, Shift_JIS, EUC-JP, UTF-16);\n"
         "                  system: read every file in the system's code page\n"
         "  --color[=WHEN]  colour the results lines as GNU grep does (the match bold\n"
         "                  red, the file magenta, the number green, separators cyan);\n"
         "                  WHEN is never (the default), always, or auto (alone: auto),\n"
         "                  which colours only a terminal, and not when NO_COLOR is set\n"
         "  --archives      search compressed files (.gz .bz2 .xz .zst .lz4 .Z) as their\n"
         "                  text and archives (.zip .tar and compressed tars .7z .cpio\n"
         "                  .ar) as their members, the masks applied to the names inside\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "\n"
         "Results lines go to standard output; the status texts \"status0: ...\" and\n"
         "\"status1: ...\" and any messages go to standard error.\n"
         "STRING and TEXT of --replace hold at most 255 bytes, TEXT of --mask and\n"
         "--exclude at most 767, as the dialog's boxes do.\n"
         "Exit status: 0 with hits, 1 without, 2 for bad usage, a failed search, lines\n"
         "a regular expression could not decide, or a replace that left a file with\n"
         "hits as it was. With --undo: 0 when every file was put back, 1 when there\n"
         "was nothing to undo, 2 when files were left as they are.\n";
}

std::string UsageHint() {
  return "usage: talve-batch [OPTION]... FOLDER STRING; see talve-batch --help\n";
}

std::string VersionText() {
  return "talve-batch " + std::to_string(TALVE_VERSION_MAJOR) + "." +
         std::to_string(TALVE_VERSION_MINOR) + "\n";
}

}  // namespace talve::batch
