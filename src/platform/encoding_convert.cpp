// Conversion between the encodings of files and the system code page (iconv).
#include "platform/encoding_convert.h"

#include <cassert>

#include "platform/codepage.h"
#include "platform/iconv_converter.h"

namespace talve {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// iconv's names for UTF-16 without a byte order mark, in a fixed byte order:
// the plain "UTF-16" would add or expect one.
const char* Utf16Name(bool bigEndian) { return bigEndian ? "UTF-16BE" : "UTF-16LE"; }

std::size_t Utf8Step(std::string_view text) {
  return CharLengthIn(CodePageKind::Utf8, text.data(), text.size());
}

}  // namespace

std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  // glibc's iconv refuses a lone surrogate (EILSEQ) and a cut code unit
  // (EINVAL); the tests hold it to that.
  IconvConverter converter("UTF-8", Utf16Name(bigEndian));
  std::string out;
  std::string_view rest;
  if (!converter.ok() || !converter.RunExactly(bytes, out, rest)) return std::nullopt;
  return out;
}

std::string Utf8ToUtf16(std::string_view utf8, bool bigEndian) {
  IconvConverter converter(Utf16Name(bigEndian), "UTF-8");
  // glibc builds UTF-8 and UTF-16 in: opening them does not fail.
  assert(converter.ok());
  const char* replacement = bigEndian ? "\xFF\xFD" : "\xFD\xFF";
  return converter.Run(utf8, std::string_view(replacement, 2), Utf8Step);
}

std::string ConvertForDisplay(std::string_view text, CodePageKind from, CodePageKind to) {
  if (from == to) return std::string(text);
  IconvConverter converter(CodePageIconvName(to), CodePageIconvName(from));
  if (!converter.ok()) return std::string(text);
  std::string_view substitute = to == CodePageKind::Utf8 ? kReplacement : "?";
  return converter.Run(text, substitute, [from](std::string_view rest) {
    return CharLengthIn(from, rest.data(), rest.size());
  });
}

ExactConversion ConvertExactly(std::string_view text, CodePageKind from, CodePageKind to) {
  if (from == to) return {true, std::string(text), {}};
  IconvConverter converter(CodePageIconvName(to), CodePageIconvName(from));
  ExactConversion result;
  std::string_view rest = text;
  if (converter.ok() && converter.RunExactly(text, result.text, rest)) {
    result.ok = true;
    return result;
  }
  result.text.clear();
  std::size_t length = rest.empty() ? 0 : CharLengthIn(from, rest.data(), rest.size());
  result.unencodable = std::string(rest.substr(0, length));
  return result;
}

}  // namespace talve
