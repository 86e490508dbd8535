// The command line of talve-batch: one flag per box of the dialog.
#pragma once

#include <string>

namespace talve::batch {

struct BatchOptions {
  bool help = false;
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
  bool undo = false;         // --undo: undo the last replace run instead of searching
  bool journal = false;      // --journal: list the replace journal's runs instead
};

// Parses argv; false with `error` set for bad usage, a text longer than its
// box in the dialog included. `--help` alone is good usage.
bool ParseBatchOptions(int argc, char** argv, BatchOptions& options, std::string& error);

// The dialog's option interlocks: fuzzy implies regular expression, regular
// expression implies case-sensitive, binary clears all three.
void ApplyOptionInterlocks(BatchOptions& options);

// The usage text, ending in a line feed.
std::string UsageText();

}  // namespace talve::batch
