// How the bytes of a line are shown in a results line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talve {

// The mark that stands for a NUL byte in a shown line, in the code page.
std::string_view NulMark();

// Appends `length` bytes of `text` to `out`, each NUL byte as NulMark(), so
// that what follows a NUL stays visible and `out` stays a C text.
void AppendShownText(std::string& out, const char* text, std::size_t length);

}  // namespace talve
