// The six encodings a replace test writes its files in, and the conversions
// its texts go through.
#pragma once

#include <string>
#include <string_view>

#include "codepage.h"
#include "file_encoding.h"
#include "support/iconv_text.h"

namespace talve::test {

struct EncodedFile {
  const char* name;
  FileEncoding encoding;
  const char* iconvName;
  std::string_view mark;  // byte order mark
};

inline const EncodedFile kEncodedFiles[] = {
    {"utf8.txt", FileEncoding::Utf8, "UTF-8", ""},
    {"utf8bom.txt", FileEncoding::Utf8Bom, "UTF-8", "\xEF\xBB\xBF"},
    {"sjis.txt", FileEncoding::Cp932, "CP932", ""},
    {"eucjp.txt", FileEncoding::EucJp, "EUC-JP", ""},
    {"utf16le.txt", FileEncoding::Utf16Le, "UTF-16LE", std::string_view("\xFF\xFE", 2)},
    {"utf16be.txt", FileEncoding::Utf16Be, "UTF-16BE", std::string_view("\xFE\xFF", 2)},
};

// The UTF-8 text `utf8` as the file `file` holds it.
inline std::string Encoded(const std::string& utf8, const EncodedFile& file) {
  return std::string(file.mark) + IconvText(file.iconvName, "UTF-8", utf8);
}

inline std::string InCodePage(const std::string& utf8, CodePageKind kind) {
  return IconvText(CodePageIconvName(kind), "UTF-8", utf8);
}
inline std::string FromCodePage(const std::string& text, CodePageKind kind) {
  return IconvText("UTF-8", CodePageIconvName(kind), text);
}

}  // namespace talve::test
