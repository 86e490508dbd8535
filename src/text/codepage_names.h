// The code pages and the character-set names that stand for them: the one
// list of names, for the locale's character set and for the regular-expression
// library's code page alike. Header-only, so that libjre32, which links
// nothing of the program, uses the same list.
#pragma once

#include <string>
#include <string_view>

namespace talve {

enum class CodePageKind { Utf8, Cp932, EucJp, SingleByte };

// The ASCII letters and digits of `name`, in upper case: "Shift_JIS",
// "shift-jis" and "SHIFTJIS" compare alike, as do "EUC-JP" and "eucJP".
inline std::string SqueezedCharsetName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - ('a' - 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

// Utf8 for UTF-8; Cp932 for Shift_JIS under any of its names (SJIS, CP932,
// MS932, Windows-31J, MS_Kanji, IBM-943, and every name holding SJIS or
// SHIFTJIS); EucJp for every name holding EUCJP (EUC-JP, EUC-JP-MS,
// EUC-JP-2004); SingleByte for any other name.
inline CodePageKind CodePageNamed(std::string_view name) {
  const std::string squeezed = SqueezedCharsetName(name);
  auto holds = [&squeezed](std::string_view part) {
    return squeezed.find(part) != std::string::npos;
  };
  if (squeezed == "UTF8") return CodePageKind::Utf8;
  if (holds("SJIS") || holds("SHIFTJIS")) return CodePageKind::Cp932;
  for (std::string_view alias : {"CP932", "MS932", "WINDOWS31J", "MSKANJI", "IBM943"}) {
    if (squeezed == alias) return CodePageKind::Cp932;
  }
  if (holds("EUCJP")) return CodePageKind::EucJp;
  return CodePageKind::SingleByte;
}

}  // namespace talve
