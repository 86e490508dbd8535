/*
 * Compares the UTF-8 encoder with iconv on both sides of each change of encoded length, from
 * U+0000 up to U+10FFFF.
 */
#include "utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace talve {
namespace {

// What iconv makes of one UTF-32LE code point.
std::string IconvUtf8(char32_t code) {
  iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
  // Written out low byte first, as UTF-32LE wants it whatever the byte order of the machine.
  char in[4] = {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                static_cast<char>((code >> 16) & 0xFF), static_cast<char>(code >> 24)};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = sizeof in, outLeft = sizeof out;
  std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // The string is built from a pointer range, so the single NUL byte of U+0000 is kept.
  return done == static_cast<std::size_t>(-1) ? "<failed>" : std::string(out, outPtr);
}

TEST(Utf8Test, EveryLengthAtItsBoundariesAgreesWithIconv) {
  const struct {
    char32_t code;
    std::size_t length;
  } cases[] = {
      {0x00, 1},   {0x41, 1},   {0x7F, 1},   {0x80, 2},    {0x7FF, 2},   {0x800, 3},
      {0x3042, 3}, {0xFFFD, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x1F600, 4}, {0x10FFFF, 4},
  };
  for (const auto& c : cases) {
    // The leading x must survive: AppendUtf8 adds to the string, hence 1 + length below.
    std::string out = "x";
    AppendUtf8(out, c.code);
    EXPECT_EQ(out.size(), 1 + c.length) << std::hex << static_cast<unsigned>(c.code);
    EXPECT_EQ(out.substr(1), IconvUtf8(c.code)) << std::hex << static_cast<unsigned>(c.code);
    EXPECT_EQ(Utf8Of(c.code), out.substr(1));
  }
}

}  // namespace
}  // namespace talve
