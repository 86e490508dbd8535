// Test helper: a whole text converted by iconv directly, as an outside oracle
// for the platform's own conversions and a maker of fixtures in each encoding.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace talve {

// `text` converted from `from` into `to` (iconv names); none when any of it
// does not convert.
inline std::optional<std::string> TryIconvText(const char* to, const char* from,
                                               std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// The same, a test failure and "" when any of it does not convert.
inline std::string IconvText(const char* to, const char* from, std::string_view text) {
  std::optional<std::string> converted = TryIconvText(to, from, text);
  if (!converted) {
    ADD_FAILURE() << "iconv from " << from << " to " << to << " cannot convert " << text;
    return {};
  }
  return *converted;
}

}  // namespace talve
