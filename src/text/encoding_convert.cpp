// Conversion between the encodings of files and the system code page (iconv).
#include "encoding_convert.h"

#include <cassert>
#include <memory>
#include <vector>

#include "codepage.h"
#include "iconv_converter.h"

namespace talve {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// iconv's names for UTF-16 without a byte order mark, in a fixed byte order:
// the plain "UTF-16" would add or expect one.
const char* Utf16Name(bool bigEndian) { return bigEndian ? "UTF-16BE" : "UTF-16LE"; }

std::size_t Utf8Step(std::string_view text) {
  return CharLengthIn(CodePageKind::Utf8, text.data(), text.size());
}

// The calling thread's converter from `from` to `to`, opened at its first
// use and kept: opening one costs more than converting a results line, and
// a search converts a line per hit of a file in another encoding. The names
// are iconv names from a fixed set, so the few pairs are kept all.
IconvConverter& ThreadConverter(const char* to, const char* from) {
  struct Entry {
    std::string to;
    std::string from;
    std::unique_ptr<IconvConverter> converter;
  };
  thread_local std::vector<Entry> converters;
  for (Entry& entry : converters) {
    if (entry.to == to && entry.from == from) {
      entry.converter->Reset();
      return *entry.converter;
    }
  }
  converters.push_back({to, from, std::make_unique<IconvConverter>(to, from)});
  return *converters.back().converter;
}

}  // namespace

std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  // glibc's iconv refuses a lone surrogate (EILSEQ) and a cut code unit
  // (EINVAL); the tests hold it to that.
  IconvConverter& converter = ThreadConverter("UTF-8", Utf16Name(bigEndian));
  std::string out;
  std::string_view rest;
  if (!converter.ok() || !converter.RunExactly(bytes, out, rest)) return std::nullopt;
  return out;
}

std::string Utf8ToUtf16(std::string_view utf8, bool bigEndian) {
  IconvConverter& converter = ThreadConverter(Utf16Name(bigEndian), "UTF-8");
  // glibc builds UTF-8 and UTF-16 in: opening them does not fail.
  assert(converter.ok());
  const char* replacement = bigEndian ? "\xFF\xFD" : "\xFD\xFF";
  return converter.Run(utf8, std::string_view(replacement, 2), Utf8Step);
}

std::string ConvertForDisplay(std::string_view text, CodePageKind from, CodePageKind to) {
  if (from == to) return std::string(text);
  IconvConverter& converter = ThreadConverter(CodePageIconvName(to), CodePageIconvName(from));
  if (!converter.ok()) return std::string(text);
  std::string_view substitute = to == CodePageKind::Utf8 ? kReplacement : "?";
  return converter.Run(text, substitute, [from](std::string_view rest) {
    return CharLengthIn(from, rest.data(), rest.size());
  });
}

ExactConversion ConvertExactly(std::string_view text, CodePageKind from, CodePageKind to) {
  if (from == to) return {true, std::string(text), {}};
  IconvConverter& converter = ThreadConverter(CodePageIconvName(to), CodePageIconvName(from));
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
