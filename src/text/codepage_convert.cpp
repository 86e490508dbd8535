// Conversion between the code page and UTF-8 at the user interface's edge (iconv).
#include "codepage.h"
#include "encoding_convert.h"

namespace talve {
namespace {

// Hands text to ConvertForDisplay in both directions, except that UTF-8 bound for the interface is
// checked here, since equal code pages would return it unchanged, invalid bytes included.
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string CodePageToUtf8(std::string_view bytes) {
  CodePageKind kind = CurrentCodePage();
  if (kind == CodePageKind::Utf8) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t length = CharLength(bytes.data() + i, bytes.size() - i);
      // Length 1 means ASCII or an invalid byte, and the high bit tells them apart: 41 FF becomes
      // 41 EF BF BD.
      if (length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) {
        out.append(kReplacement);
      } else {
        out.append(bytes.data() + i, length);
      }
      i += length;
    }
    return out;
  }
  return ConvertForDisplay(bytes, kind, CodePageKind::Utf8);
}

std::string Utf8ToCodePage(std::string_view utf8) {
  return ConvertForDisplay(utf8, CodePageKind::Utf8, CurrentCodePage());
}

}  // namespace talve
