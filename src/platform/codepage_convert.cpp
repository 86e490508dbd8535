// Conversion between the code page and UTF-8 at the user interface's edge (iconv).
#include <iconv.h>

#include <cerrno>

#include "platform/codepage.h"

namespace talve {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `input`; at a byte sequence that does not convert, appends
  // `substitute` and skips `skip(rest)` bytes.
  template <typename Skip>
  std::string Run(std::string_view input, std::string_view substitute, Skip skip) {
    std::string out;
    out.reserve(input.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      std::size_t result = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (result != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a cut sequence at the end): replace and step over it.
      out.append(substitute);
      std::size_t step = skip(std::string_view(in, inLeft));
      in += step;
      inLeft -= step;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 character at the start of `text` (1 for an invalid byte).
std::size_t Utf8Step(std::string_view text) {
  return CharLengthIn(CodePageKind::Utf8, text.data(), text.size());
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes) {
  CodePageKind kind = CurrentCodePage();
  if (kind == CodePageKind::Utf8) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t length = CharLength(bytes.data() + i, bytes.size() - i);
      if (length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) {
        out.append(kReplacement);
      } else {
        out.append(bytes.data() + i, length);
      }
      i += length;
    }
    return out;
  }
  Converter converter("UTF-8", CodePageIconvName(kind));
  if (!converter.ok()) return std::string(bytes);
  return converter.Run(bytes, kReplacement,
                       [](std::string_view rest) { return CharLength(rest.data(), rest.size()); });
}

std::string Utf8ToCodePage(std::string_view utf8) {
  CodePageKind kind = CurrentCodePage();
  if (kind == CodePageKind::Utf8) return std::string(utf8);
  Converter converter(CodePageIconvName(kind), "UTF-8");
  if (!converter.ok()) return std::string(utf8);
  return converter.Run(utf8, "?", Utf8Step);
}

}  // namespace talve
