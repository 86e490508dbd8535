#include "batch_options.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/search_state.h"
#include "core/walk_threads.h"

namespace talve::batch {
namespace {

struct Flag {
  const char* name;
  bool BatchOptions::*field;
};

constexpr Flag kFlags[] = {
    {"--case", &BatchOptions::caseSensitive}, {"--subfolders", &BatchOptions::subfolders},
    {"--regex", &BatchOptions::regex},        {"--fuzzy", &BatchOptions::fuzzy},
    {"--binary", &BatchOptions::binary},      {"--one-hit", &BatchOptions::oneHit},
    {"--backup", &BatchOptions::backup},
};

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
  for (const Flag& flag : kFlags) {
    if (arg == flag.name) {
      options.*flag.field = true;
      return true;
    }
  }
  return false;
}

bool ParseThreads(std::string_view text, int& threads) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
  return error == std::errc() && end == text.data() + text.size() && threads >= 1 &&
         threads <= kMaxWalkThreads;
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
    } else if (arg == "--threads") {
      if (i + 1 >= argc || !ParseThreads(argv[++i], options.threads)) {
        error = "--threads needs a number from 1 to " + std::to_string(kMaxWalkThreads);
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
        options.exclude = true;
        options.excludeText = argv[++i];
      }
    } else if (!SetFlag(arg, options)) {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  if (positional.size() != 2) {
    error = "expected FOLDER and STRING";
    return false;
  }
  if (options.backup && !options.replace) {
    error = "--backup needs --replace";
    return false;
  }
  // The dialog's Replace button stays disabled after a regular-expression search.
  if (options.replace && (options.regex || options.fuzzy)) {
    error = "--replace cannot follow --regex or --fuzzy";
    return false;
  }
  options.folder = positional[0];
  options.searchString = positional[1];
  return TextsFit(options, error);
}

void ApplyOptionInterlocks(BatchOptions& options) {
  if (options.fuzzy) options.regex = true;
  if (options.regex) options.caseSensitive = true;
  if (options.binary) {
    options.caseSensitive = false;
    options.regex = false;
    options.fuzzy = false;
  }
}

std::string UsageText() {
  return "usage: talve-batch [--mask TEXT] [--case] [--subfolders] [--regex] [--fuzzy]\n"
         "                   [--binary] [--one-hit] [--exclude TEXT]\n"
         "                   [--replace TEXT [--backup]] [--threads N] FOLDER STRING\n"
         "       talve-batch --help | --version\n"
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
         "  --threads N     search files on N threads (default: one per core)\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "\n"
         "Results lines go to standard output; the status texts \"status0: ...\" and\n"
         "\"status1: ...\" and any messages go to standard error.\n"
         "STRING and TEXT of --replace hold at most 255 bytes, TEXT of --mask and\n"
         "--exclude at most 767, as the dialog's boxes do.\n"
         "Exit status: 0 with hits, 1 without, 2 for bad usage, a failed search, lines\n"
         "a regular expression could not decide, or a replace that left a file with\n"
         "hits as it was.\n";
}

std::string UsageHint() {
  return "usage: talve-batch [OPTION]... FOLDER STRING; see talve-batch --help\n";
}

std::string VersionText() {
  return "talve-batch " + std::to_string(TALVE_VERSION_MAJOR) + "." +
         std::to_string(TALVE_VERSION_MINOR) + "\n";
}

}  // namespace talve::batch
