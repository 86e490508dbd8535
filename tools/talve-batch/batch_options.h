// The command line of talve-batch: one flag per box of the dialog.
#pragma once

#include <string>

namespace talve::batch {

struct BatchOptions {
  bool help = false;
  bool version = false;
  std::string mask;           // file-mask text; empty searches "*.*"
  bool exclude = false;       // exclusion box checked, with excludeText as its list
  std::string excludeText;
  bool caseSensitive = false;
  bool subfolders = false;
  bool regex = false;
  bool fuzzy = false;
  bool binary = false;
  bool oneHit = false;
  std::string folder;        // where the search starts, as if picked in the path box
  std::string searchString;  // bytes as given, in the code page
  bool replace = false;      // --replace TEXT: replace after the search
  std::string replacement;
  bool backup = false;       // --backup: keep the old texts as backups
  int threads = 0;           // --threads N: searcher threads; 0: one per core
};

// Parses argv; false with `error` set for bad usage, a text longer than its
// box in the dialog included. `--help` or `--version` alone is good usage.
bool ParseBatchOptions(int argc, char** argv, BatchOptions& options, std::string& error);

// The dialog's option interlocks: fuzzy implies regular expression, regular
// expression implies case-sensitive, binary clears all three.
void ApplyOptionInterlocks(BatchOptions& options);

// The usage text, ending in a line feed.
std::string UsageText();

// What bad usage prints after its error: one line pointing to --help.
std::string UsageHint();

// "talve-batch " and the version as the dialog's version box shows it
// ("major.minor"), ending in a line feed.
std::string VersionText();

}  // namespace talve::batch
