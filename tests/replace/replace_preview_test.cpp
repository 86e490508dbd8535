// The replace confirmation's details: each listed line as it reads now and as
// the replace will write it, the first lines only, with the total.
#include "replace_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "replace_fixture.h"
#include "support/journal_env.h"

namespace talve::test {
namespace {

TEST(ReplacePreviewTest, ListsEachLineBeforeAndAfter) {
  TempTree tree;
  std::string a = tree.Write("a.txt", "Foo foo FOO\r\nnothing\nlast foo");
  std::string b = tree.Write("sub/b.txt", "x\nfoofoo\n");
  ReplaceSetup setup;
  setup.Search({a, b}, "foo", "bar");
  EXPECT_EQ(ReplacePreview(*setup.state, setup.dialog),
            "置換する行: 3行\n\n" + a + "[1]\n  置換前: Foo foo FOO\n  置換後: bar bar bar\n\n" +
                a + "[3]\n  置換前: last foo\n  置換後: last bar\n\n" + b +
                "[2]\n  置換前: foofoo\n  置換後: barbar");
  // Case-sensitive, and a line the user took out of the list.
  setup.Search({a}, "foo", "bar", true);
  setup.DeleteResult(1);
  EXPECT_EQ(ReplacePreview(*setup.state, setup.dialog),
            "置換する行: 1行\n\n" + a + "[1]\n  置換前: Foo foo FOO\n  置換後: Foo bar FOO");
}

TEST(ReplacePreviewTest, ShowsTheFirstLinesWithTheTotal) {
  TempTree tree;
  std::string text;
  for (int n = 1; n <= 5; ++n) text += "foo " + std::to_string(n) + "\n";
  std::string a = tree.Write("a.txt", text);
  std::string gone = tree.Write("gone.txt", "foo\n");
  ReplaceSetup setup;
  setup.Search({gone, a}, "foo", "b");
  std::filesystem::remove(gone);
  EXPECT_EQ(ReplacePreview(*setup.state, setup.dialog, 3),
            "置換する行: 6行（先頭の3行を表示）\n\n" + gone +
                "[1]\n  （ファイルを読み取れません）\n\n" + a +
                "[1]\n  置換前: foo 1\n  置換後: b 1\n\n" + a +
                "[2]\n  置換前: foo 2\n  置換後: b 2");
}

// The question keeps its text, icon and buttons; the details come along.
TEST(ReplacePreviewTest, ConfirmationCarriesThePreview) {
  JournalEnv journal;
  TempTree tree;
  std::string a = tree.Write("a.txt", "foo\n");
  for (const char* replacement : {"bar", ""}) {
    SCOPED_TRACE(*replacement ? "replacement" : "empty replacement");
    ReplaceSetup setup;
    setup.Search({a}, "foo", replacement);
    std::string preview = ReplacePreview(*setup.state, setup.dialog);
    setup.dialog.answerMessage = [](const ShownMessage&) { return MessageAnswer::No; };
    setup.Replace();
    ASSERT_EQ(setup.dialog.messages.size(), 1u);
    const ShownMessage& question = setup.dialog.messages[0];
    EXPECT_EQ(question.text, *replacement ? "置換を開始します。よろしいですか？"
                                          : "置換文字列が設定されていません。続行しますか？");
    EXPECT_EQ(question.icon, MessageIcon::Warning);
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_TRUE(question.systemModal);
    EXPECT_EQ(question.details, preview);
    EXPECT_EQ(ReadAll(a), "foo\n");
  }
}

}  // namespace
}  // namespace talve::test
