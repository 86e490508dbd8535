// Colour in talve-batch's results lines, as GNU grep colours its output with
// its default GREP_COLORS: the match bold red, the file name magenta, the
// line number (or byte offset) green, the separators cyan.
#pragma once

#include <string>
#include <string_view>

#include "hit.h"

namespace talve::batch {

enum class ColorMode { kNever, kAuto, kAlways };

// Whether lines are coloured: always, never, or for auto only when standard
// output is a terminal and NO_COLOR (`noColor`, null when unset) is unset
// or empty.
bool UseColor(ColorMode mode, bool outputIsTerminal, const char* noColor);

// `line`, a results line that names its file as `name`, with its parts in
// colour: for a text hit "name", "[", the number, "]:", then the text with
// the hit's shown span (the match) marked; for a binary hit "name", ":" and
// the offset. A line that does not begin so (a name cut short) has only its
// match coloured.
std::string ColoredLine(std::string_view line, const Hit& hit, std::string_view name);

}  // namespace talve::batch
