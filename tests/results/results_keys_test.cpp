// The status text of a selected hit: the file's encoding is named after the
// line number when the file is not in the system's code page.
#include "results_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "codepage.h"
#include "file_encoding.h"
#include "string_table.h"

namespace talve {
namespace {

struct StatusCase {
  CodePageKind system;
  FileEncoding encoding;
  std::uint32_t line;  // 0: a binary hit
  const char* named;   // what follows " [N行目]"; the path alone for a binary hit
};

std::ostream& operator<<(std::ostream& out, const StatusCase& c) {
  const char* system = c.system == CodePageKind::Utf8    ? "UTF-8"
                       : c.system == CodePageKind::Cp932 ? "CP932"
                                                         : "EUC-JP";
  const char* file = c.encoding == FileEncoding::System ? "undecided" : EncodingName(c.encoding);
  return out << "system " << system << ", file " << file << ", line " << c.line;
}

class HitStatusTextTest : public ::testing::TestWithParam<StatusCase> {
 protected:
  void TearDown() override { SetCodePage(CodePageKind::Utf8); }
};

TEST_P(HitStatusTextTest, NamesAnEncodingOtherThanTheSystems) {
  const StatusCase& c = GetParam();
  SetCodePage(c.system);
  const FoundFile file{"/tree/sub/a.txt", {}, c.encoding};
  const std::string expected =
      c.line == 0 ? file.path
                  : file.path + " [" + std::to_string(c.line) + CodePageText("行目]") + c.named;
  EXPECT_EQ(HitStatusText(file, c.line), expected);
}

constexpr CodePageKind kUtf8 = CodePageKind::Utf8;
constexpr CodePageKind kCp932 = CodePageKind::Cp932;
constexpr CodePageKind kEucJp = CodePageKind::EucJp;

INSTANTIATE_TEST_SUITE_P(
    Rows, HitStatusTextTest,
    ::testing::Values(StatusCase{kUtf8, FileEncoding::Cp932, 12, " Shift_JIS"},
                      StatusCase{kUtf8, FileEncoding::EucJp, 12, " EUC-JP"},
                      StatusCase{kUtf8, FileEncoding::Utf16Le, 12, " UTF-16LE"},
                      StatusCase{kUtf8, FileEncoding::Utf16Be, 70000, " UTF-16BE"},
                      StatusCase{kUtf8, FileEncoding::Utf8, 12, ""},
                      StatusCase{kUtf8, FileEncoding::Utf8Bom, 12, ""},
                      StatusCase{kUtf8, FileEncoding::Ascii, 12, ""},
                      StatusCase{kUtf8, FileEncoding::System, 12, ""},
                      StatusCase{kCp932, FileEncoding::Utf8, 12, " UTF-8"},
                      StatusCase{kCp932, FileEncoding::Utf8Bom, 12, " UTF-8 BOM"},
                      StatusCase{kCp932, FileEncoding::EucJp, 12, " EUC-JP"},
                      StatusCase{kCp932, FileEncoding::Utf16Le, 12, " UTF-16LE"},
                      StatusCase{kCp932, FileEncoding::Cp932, 12, ""},
                      StatusCase{kCp932, FileEncoding::Ascii, 12, ""},
                      StatusCase{kCp932, FileEncoding::System, 12, ""},
                      StatusCase{kEucJp, FileEncoding::Cp932, 12, " Shift_JIS"},
                      StatusCase{kEucJp, FileEncoding::EucJp, 12, ""},
                      // A binary hit shows its path alone, whatever the file.
                      StatusCase{kUtf8, FileEncoding::Cp932, 0, ""},
                      StatusCase{kUtf8, FileEncoding::Utf16Le, 0, ""},
                      StatusCase{kCp932, FileEncoding::Utf8, 0, ""}));

}  // namespace
}  // namespace talve
