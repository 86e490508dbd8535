/*
 * Checks the copying of CP932 and EUC-JP bytes into UTF-8 along with a table that leads from the
 * copy back to its source. One test runs the copier over a list of cases and compares both
 * results; the other searches such a table in the opposite direction, from source offset to copy
 * offset. Bytes that form no character are expected as U+FFFD.
 */
#include "utf8_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/iconv_text.h"

namespace talve {
namespace {

struct CopyCase {
  const char* what;
  CodePageKind from;
  std::string text;                   // bytes in `from`
  std::string copy;                   // UTF-8 expected
  // Each copy byte holds the source offset of its character, and the last entry is the source
  // size.
  std::vector<std::uint32_t> origin;  // expected, copy.size() + 1 entries
};

std::vector<CopyCase> CopyCases() {
  const std::string fffd = "\xEF\xBF\xBD";
  return {
      {"ASCII with a NUL and a line feed",
       CodePageKind::Cp932,
       std::string("a\0\n", 3),
       std::string("a\0\n", 3),
       {0, 1, 2, 3}},
      {"kanji and half-width katakana",
       CodePageKind::Cp932,
       IconvText("CP932", "UTF-8", "漢ｱx"),
       "漢ｱx",
       {0, 0, 0, 2, 2, 2, 3, 4}},
      {"a byte that begins no character",
       CodePageKind::Cp932,
       "a\x80z",
       "a" + fffd + "z",
       {0, 1, 1, 1, 2, 3}},
      {"a lead byte cut off by the end", CodePageKind::Cp932, "a\x88", "a" + fffd, {0, 1, 1, 1, 2}},
      {"EUC-JP kanji and a JIS X 0212 letter",
       CodePageKind::EucJp,
       IconvText("EUC-JP", "UTF-8", "字é"),
       "字é",
       {0, 0, 0, 2, 2, 5}},
      {"an unassigned Shift_JIS code",
       CodePageKind::Cp932,
       "\x85\x40z",
       fffd + "z",
       {0, 0, 0, 2, 3}},
  };
}

TEST(Utf8CopierTest, CopiesEveryCharacterAndTellsWhereItCameFrom) {
  for (const CopyCase& c : CopyCases()) {
    Utf8Copier copier(c.from);
    // Neither output starts empty, so a copier that appended instead of replacing would fail.
    std::string copy = "left over";
    std::vector<std::uint32_t> origin = {9, 9};
    // Twice: the second time from the cache of forms.
    for (int pass = 0; pass < 2; ++pass) {
      copier.Copy(c.text, copy, origin);
      EXPECT_EQ(copy, c.copy) << c.what;
      EXPECT_EQ(origin, c.origin) << c.what;
    }
  }
}

TEST(Utf8CopierTest, CopyOffsetFindsTheCharacterAtOrAfterAnOffset) {
  const std::vector<std::uint32_t> origin = {0, 0, 0, 2, 2, 2, 3, 4};  // "漢ｱx" in CP932
  // Offset 1 lies inside 漢 and gives 3, where ｱ begins; offset 4, the end of the source, gives 7,
  // the size of the copy.
  const std::size_t expected[] = {0, 3, 3, 6, 7};
  for (std::size_t offset = 0; offset < 5; ++offset) {
    EXPECT_EQ(Utf8Copier::CopyOffset(origin, offset), expected[offset]) << offset;
  }
}

}  // namespace
}  // namespace talve
