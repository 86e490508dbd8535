#pragma once

#include <string>

namespace talve {

// $TMPDIR when set and not empty, else "/tmp"; always with a trailing "/".
std::string TempFolder();

}  // namespace talve
