// The folder and the name of a "/"-separated path, as plain text: nothing is
// looked up on disk.
#pragma once

#include <string>
#include <string_view>

namespace talve {

// Everything before the last "/": "/" for a name in the root, "." for a path
// without a "/".
std::string FolderOf(std::string_view path);
// Everything after the last "/", or the whole path without one.
std::string FileNameOf(std::string_view path);

}  // namespace talve
