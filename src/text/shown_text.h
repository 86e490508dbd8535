// How the bytes of a line are shown in a results line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talve {

// The mark that stands for a NUL byte in a shown line, in the code page.
std::string_view NulMark();

// The bytes of `piece` that are shown: all but a final line feed and a
// carriage return just before it. A carriage return anywhere else is shown.
inline std::size_t ShownLength(std::string_view piece) {
  std::size_t shown = piece.size();
  if (shown > 0 && piece[shown - 1] == '\n') {
    --shown;
    if (shown > 0 && piece[shown - 1] == '\r') --shown;
  }
  return shown;
}

// Appends `length` bytes of `text` to `out`, each NUL byte as NulMark(), so
// that what follows a NUL stays visible and `out` stays a C text.
void AppendShownText(std::string& out, const char* text, std::size_t length);
// The bytes AppendShownText appends for those `length` bytes.
std::size_t ShownTextLength(const char* text, std::size_t length);

}  // namespace talve
