// Starting an outside program from a command line without a shell: the line
// is split into words first and values are put into single words afterwards,
// so that a file name never becomes two arguments or reaches a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talve {

// The program (first word) and its arguments, exactly as the program gets them.
using CommandWords = std::vector<std::string>;

// Splits a command line into words: spaces (0x20) separate, a run of them
// counts as one, and double quotes group what stands between them (the quotes
// themselves are dropped; "" is an empty word). Nothing else is interpreted.
CommandWords SplitCommandLine(std::string_view line);

// Replaces the first occurrence of `placeholder` in `words` (the words in
// order, each from its start, never starting inside a multibyte character) by
// `value`, inside that word. False, with nothing changed, when there is none.
bool FillPlaceholder(CommandWords& words, std::string_view placeholder, std::string_view value);

// The file that starting `name` runs: a name holding "/" as it stands,
// otherwise the first executable regular file of that name in the folders of
// PATH (the C library's default folders when PATH is not set), otherwise the
// same for the name without a final ".exe" (any letter case). Empty when none.
std::string FindProgram(std::string_view name);

// Starts words[0] (looked up as FindProgram does) with `words` as its argument
// vector, the process's environment and current folder, detached in a session
// of its own with standard input from /dev/null; nothing is left to reap.
// True once the program has been executed; false when there is no such
// program or the system refused to execute it. Never waits for the program.
bool StartDetached(const CommandWords& words);

}  // namespace talve
