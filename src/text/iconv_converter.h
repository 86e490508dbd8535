// One iconv conversion descriptor and the two ways the program converts with
// it (private to the platform layer).
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace talve {

class IconvConverter {
 public:
  // `to` and `from` are iconv names ("UTF-8", "CP932", "UTF-16LE", ...).
  IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (ok()) iconv_close(cd_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Back to the initial shift state, for a converter used again.
  void Reset() {
    if (ok()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }

  // Converts `input`; at a byte sequence that does not convert, appends
  // `substitute` and skips `skip(rest)` bytes (at least 1).
  template <typename Skip>
  std::string Run(std::string_view input, std::string_view substitute, Skip skip) {
    std::string out;
    out.reserve(input.size() * 3 / 2 + 16);
    std::string_view rest = input;
    while (!rest.empty()) {
      if (Convert(rest, out)) continue;
      // A character that does not convert, or one cut at the end: replace it
      // and step over it, so that the rest of the text still converts.
      out.append(substitute);
      rest.remove_prefix(skip(rest));
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    }
    return out;
  }

  // Converts all of `input` into `out` with nothing substituted. On failure
  // returns false and leaves in `rest` the input from the first sequence that
  // does not convert (or is cut at the end).
  bool RunExactly(std::string_view input, std::string& out, std::string_view& rest) {
    out.reserve(out.size() + input.size() * 3 / 2 + 16);
    rest = input;
    while (!rest.empty()) {
      if (!Convert(rest, out)) return false;
    }
    return true;
  }

 private:
  // One iconv call from `rest` into `out`. False when it stopped at a
  // sequence that does not convert; `rest` is what it left.
  bool Convert(std::string_view& rest, std::string& out) {
    char* in = const_cast<char*>(rest.data());
    std::size_t inLeft = rest.size();
    char buffer[4096];
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t result = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    rest = std::string_view(in, inLeft);
    return result != static_cast<std::size_t>(-1) || errno == E2BIG;
  }

  iconv_t cd_;
};

}  // namespace talve
