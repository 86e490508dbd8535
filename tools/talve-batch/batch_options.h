// The command line of talve-batch: one flag per box of the dialog.
#pragma once

#include <cstdint>
#include <string>

#include "batch_color.h"
#include "option_boxes.h"

namespace talve::batch {

struct BatchOptions {
  bool help = false;
  bool version = false;
  std::string mask;  // file-mask text; empty searches "*.*"
  // The option boxes to check, as stored option flags; the exclusion box
  // comes with excludeText as its list.
  std::uint32_t boxes = 0;
  std::string excludeText;
  std::string folder;        // where the search starts, as if picked in the path box
  std::string searchString;  // bytes as given, in the code page
  bool replace = false;      // --replace TEXT: replace after the search
  std::string replacement;
  // --regex-replace: the replace after a --regex search replaces the
  // expression's matches, TEXT naming its groups (\1, \k<name>).
  bool regexReplace = false;
  int threads = 0;  // --threads N: searcher threads; 0: one per core
  // --encoding auto|system: each file's encoding decided from its bytes, or
  // every file read in the system's code page.
  bool detectEncoding = true;
  // --color[=auto|always|never]: results lines coloured as GNU grep colours
  // them; --color alone is auto. Not given: never, the plain lines.
  ColorMode color = ColorMode::kNever;
  // --archives: compressed files and archives searched as what they hold.
  bool searchArchives = false;
  bool undo = false;     // --undo: undo the last replace run instead of searching
  bool journal = false;  // --journal: list the replace journal's runs instead

  bool Has(OptionFlags option) const { return HasOption(boxes, option); }
};

// Parses argv; false with `error` set for bad usage, a text longer than its
// box in the dialog included. `--help` or `--version` alone is good usage.
bool ParseBatchOptions(int argc, char** argv, BatchOptions& options, std::string& error);

// The dialog's option interlocks, as if the user had checked the boxes one by
// one: fuzzy implies regular expression, regular expression implies
// case-sensitive, binary clears all three.
void ApplyOptionInterlocks(BatchOptions& options);

// The usage text, ending in a line feed.
std::string UsageText();

// What bad usage prints after its error: one line pointing to --help.
std::string UsageHint();

// "talve-batch " and the version as the dialog's version box shows it
// ("major.minor"), ending in a line feed.
std::string VersionText();

}  // namespace talve::batch
