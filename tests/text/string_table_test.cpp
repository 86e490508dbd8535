// The string table and the conversion of the program's texts into the code page.
#include <gtest/gtest.h>

#include <string>

#include "codepage.h"
#include "string_table.h"

namespace talve::test {
namespace {

struct CodePageScope {
  explicit CodePageScope(CodePageKind kind) { SetCodePage(kind); }
  ~CodePageScope() { SetCodePage(CodePageKind::Utf8); }
};

// Texts built at run time can share an address with an earlier, different
// text; each must still come out as its own conversion.
TEST(CodePageTextTest, TextsAtOneAddressConvertEachOnItsOwn) {
  CodePageScope cp932(CodePageKind::Cp932);
  std::string text = "ファイルが見つかりません。";
  const std::string first = CodePageText(text.c_str());
  text.replace(0, text.size(), "置換を終了しました。");  // same buffer, other text
  const std::string second = CodePageText(text.c_str());
  EXPECT_EQ(first, Utf8ToCodePage("ファイルが見つかりません。"));
  EXPECT_EQ(second, Utf8ToCodePage("置換を終了しました。"));
}

TEST(CodePageTextTest, MessagesComeInTheCodePage) {
  CodePageScope eucJp(CodePageKind::EucJp);
  EXPECT_EQ(LoadString(MessageId::kSearchFinished), Utf8ToCodePage("検索を終了しました。"));
  EXPECT_EQ(LoadString(12345), "");
}

}  // namespace
}  // namespace talve::test
