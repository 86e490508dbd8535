// The names a folder holds, read through its descriptor.
#pragma once

#include <string>
#include <vector>

namespace talve {

// Every name in the folder `folderFd` (borrowed) except "." and "..", in the
// order the file system gives them; empty when it cannot be read.
std::vector<std::string> NamesInFolder(int folderFd);

}  // namespace talve
