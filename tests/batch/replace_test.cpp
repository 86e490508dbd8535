// talve-batch --replace: the search, then the same replace job headless.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/batch_runner.h"
#include "support/iconv_text.h"
#include "support/temp_tree.h"

namespace talve::test {
namespace {

// Each test builds a scratch tree, runs the batch program on it with a replace request, and judges
// the run by its exit status, its standard error and the bytes left in the files. Exit status 0
// goes with a replace that did all it listed, 1 with a search that found nothing, and 2 with a
// refused request or a file that had to be left alone. A run rewrites its input, so every run gets
// a tree of its own, and the expected bytes are compared whole, line endings and byte order marks
// included.
std::string Program() { return BatchProgram(); }

// Standard output is not looked at here.
BatchRun RunBatch(std::vector<std::string> args) { return test::RunBatch(args, "", "/dev/null"); }

// One command line with the state it must leave behind. Both files are compared in every case, so
// a refused request also has to show that it touched neither of them.
struct Case {
  const char* label;
  std::vector<std::string> args;  // "@" is the folder
  int exitCode;
  std::string a;  // a.txt afterwards
  std::string b;  // sub/b.txt afterwards
  // Pieces are looked up separately, so their order is not checked. An empty list checks no text
  // at all, as in the case that finds nothing.
  std::vector<std::string> errHas;
  // Stands for both files at once: true expects a.bak and sub/b.bak with the old contents, false
  // only checks that a.bak is absent.
  bool backups;
};

// The number in the status lines counts lines, not occurrences. In the first case "Foo foo" holds
// two matches but counts once; with "last foo" and the line in sub/b.txt that makes 3 lines in 2
// files, although four words change.
TEST(ReplaceBatchTest, ReplacesAfterTheSearch) {
  if (access(Program().c_str(), X_OK) != 0) FAIL() << Program() << " is not built";
  // Mixes a CRLF ending, an LF ending and a last line without any, so the expected texts also show
  // that a replace keeps each ending as it was. The two spellings of foo tell a case-sensitive run
  // from the default one.
  const std::string a = "Foo foo\r\nnone\nlast foo";
  const std::string b = "foo\n";
  const Case cases[] = {
      {"replace with backups",
       {"--subfolders", "--replace", "bar", "--backup", "@", "foo"},
       0,
       "bar bar\r\nnone\nlast bar",
       "bar\n",
       {"置換を開始します。よろしいですか？\n",
        "status0: 置換終了...[置換数(3):置換ファイル数(2)]\n",
        "status1: 置換数(3):置換ファイル数(2)\n"},
       true},
      {"case-sensitive, no backups",
       {"--case", "--replace", "X", "@", "Foo"},
       0,
       "X foo\r\nnone\nlast foo",
       b,
       {"status1: 置換数(1):置換ファイル数(1)\n"},
       false},
      {"empty replacement asks the other question",
       {"--subfolders", "--replace", "", "@", "foo"},
       0,
       " \r\nnone\nlast ",
       "\n",
       {"置換文字列が設定されていません。続行しますか？\n"},
       false},
      {"binary results are not replaced",
       {"--binary", "--replace", "bar", "@", "foo"},
       2,
       a,
       b,
       {"検索結果が無効です。検索を実行してください。\n"},
       false},
      {"nothing found", {"--replace", "bar", "@", "absent"}, 1, a, b, {}, false},
      {"replace after a regular expression",
       {"--regex", "--replace", "x", "@", "f.o"},
       2,
       a,
       b,
       {"--replace cannot follow --regex or --fuzzy"},
       false},
      {"replace by regular expression with its groups",
       {"--subfolders", "--regex", "--regex-replace", "--replace", "<\\1>", "@", "f(o)o"},
       0,
       "Foo <o>\r\nnone\nlast <o>",
       "<o>\n",
       {"status1: 置換数(3):置換ファイル数(2)\n"},
       false},
      {"a group the expression does not have is refused",
       {"--regex", "--regex-replace", "--replace", "\\2", "@", "f(o)o"},
       2,
       a,
       b,
       {"置換文字列の「\\2」に当たるグループが正規表現にありません。\n"},
       false},
      {"regex replace without a regular expression",
       {"--regex-replace", "--replace", "x", "@", "foo"},
       2,
       a,
       b,
       {"--regex-replace needs --regex and --replace"},
       false},
      {"regex replace without a replace",
       {"--regex", "--regex-replace", "@", "foo"},
       2,
       a,
       b,
       {"--regex-replace needs --regex and --replace"},
       false},
      {"regex replace after a fuzzy search",
       {"--regex", "--fuzzy", "--regex-replace", "--replace", "x", "@", "foo"},
       2,
       a,
       b,
       {"--regex-replace cannot follow --fuzzy"},
       false},
      {"backup without replace",
       {"--backup", "@", "foo"},
       2,
       a,
       b,
       {"--backup needs --replace"},
       false},
      {"replace without its text",
       {"@", "foo", "--replace"},
       2,
       a,
       b,
       {"--replace needs a value"},
       false},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("a.txt", a);
    tree.Write("sub/b.txt", b);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      // Only an argument that is exactly "@" becomes the folder; a longer one such as "@/sub"
      // would reach the program unchanged.
      if (arg == "@") arg = tree.Root();
    }
    BatchRun run = RunBatch(args);
    SCOPED_TRACE(std::string(c.label) + "\nstderr:\n" + run.err);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(ReadAll(tree.Path("a.txt")), c.a);
    EXPECT_EQ(ReadAll(tree.Path("sub/b.txt")), c.b);
    for (const std::string& piece : c.errHas) {
      EXPECT_NE(run.err.find(piece), std::string::npos) << piece;
    }
    // The backup takes the place of the extension, a.txt giving a.bak, and is not named a.txt.bak.
    // Comparing with the flag also catches a backup nobody asked for.
    EXPECT_EQ(access(tree.Path("a.bak").c_str(), F_OK) == 0, c.backups);
    if (c.backups) {
      EXPECT_EQ(ReadAll(tree.Path("a.bak")), a);
      EXPECT_EQ(ReadAll(tree.Path("sub/b.bak")), b);
    }
  }
}

// A file the replace had to leave alone is no success.
TEST(ReplaceBatchTest, SkippedFileIsReportedAndFailsTheRun) {
  if (access(Program().c_str(), X_OK) != 0) FAIL() << Program() << " is not built";
  TempTree tree;
  std::string a = tree.Write("a.txt", "foo\n");
  tree.Write("b.txt", "foo\n");
  // The mask *.txt keeps c.dat out of the search, so only the link count of 2 on a.txt can tell
  // the program that another name shares its contents.
  ASSERT_EQ(link(a.c_str(), tree.Path("c.dat").c_str()), 0);  // a second name
  BatchRun run = RunBatch({"--mask", "*.txt", "--replace", "bar", tree.Root(), "foo"});
  SCOPED_TRACE(run.err);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("ファイルを書き込みモードでオープンできませんでした。\n"
                         "ほかの名前（ハードリンク）でも参照されているファイルです。\na.txt\n"),
            std::string::npos);
  // Both files are found but only b.txt is counted: a skipped file adds nothing to either number,
  // and the job goes on past it.
  EXPECT_NE(run.err.find("status1: 置換数(1):置換ファイル数(1)\n"), std::string::npos);
  EXPECT_EQ(ReadAll(a), "foo\n");
  EXPECT_EQ(ReadAll(tree.Path("b.txt")), "bar\n");
}

// A Shift_JIS file cannot hold an emoji: it is left and told like any other
// skipped file, and the UTF-16 one beside it is rewritten in UTF-16.
TEST(ReplaceBatchTest, FileThatCannotHoldTheReplacementIsReportedAndFailsTheRun) {
  if (access(Program().c_str(), X_OK) != 0) FAIL() << Program() << " is not built";
  TempTree tree;
  const std::string text = "日本語のテキストです。\r\n検索の対象は「置換」という言葉です。\n";
  const std::string sjis = IconvText("CP932", "UTF-8", text);
  std::string a = tree.Write("a.txt", sjis);
  // The byte order mark is added by hand because converting to UTF-16LE, with the byte order
  // named, writes none.
  std::string b = tree.Write("b.txt", "\xFF\xFE" + IconvText("UTF-16LE", "UTF-8", text));
  BatchRun run = RunBatch({"--replace", "😀", tree.Root(), "置換"});
  SCOPED_TRACE(run.err);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(
      run.err.find("置換文字列の「😀」は、このファイルの文字コード（Shift_JIS）では書けません。\n"
                   "このファイルの置換は行いません。\na.txt\n"),
      std::string::npos);
  EXPECT_NE(run.err.find("status1: 置換数(1):置換ファイル数(1)\n"), std::string::npos);
  EXPECT_EQ(ReadAll(a), sjis);
  EXPECT_EQ(ReadAll(b), "\xFF\xFE" + IconvText("UTF-16LE", "UTF-8",
                                               "日本語のテキストです。\r\n"
                                               "検索の対象は「😀」という言葉です。\n"));
}

struct LinkedRunCase {
  const char* label;
  const char* start;  // in the tree
  const char* mask;   // "" for every file
  const char* name;   // as found
  // 0 makes root, who also owns the target, the owner of the links; any other value makes the run
  // one that has to be refused.
  uid_t linkOwner;
};

// Root replaces in a folder that another user owns: a link of that user, to
// root's file or to root's folder as the start folder or in the mask, leaves
// the file as it was and fails the run; root's own links are followed.
TEST(ReplaceBatchTest, AnotherUsersLinkToTheFileOrAFolderIsNotWrittenThrough) {
  if (access(Program().c_str(), X_OK) != 0) FAIL() << Program() << " is not built";
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  constexpr uid_t kOther = 65534;
  const LinkedRunCase cases[] = {
      {"link to the file", "d", "", "x.txt", kOther},
      {"start folder given as a link", "dstart", "", "t.txt", kOther},
      {"linked folder in the mask", "d", "dl/*.txt", "t.txt", kOther},
      {"root's link to the file", "d", "", "x.txt", 0},
      {"root's link as the start folder", "dstart", "", "t.txt", 0},
      {"root's linked folder in the mask", "d", "dl/*.txt", "t.txt", 0},
  };
  for (const LinkedRunCase& c : cases) {
    TempTree tree;
    std::string target = tree.Write("real/t.txt", "foo\n");
    std::string folder = tree.MakeFolder("d");
    ASSERT_EQ(symlink(target.c_str(), tree.Path("d/x.txt").c_str()), 0);
    // A relative link target is resolved from the folder holding the link, hence "../real" here
    // but plain "real" for dstart, which lies beside it.
    ASSERT_EQ(symlink("../real", tree.Path("d/dl").c_str()), 0);
    ASSERT_EQ(symlink("real", tree.Path("dstart").c_str()), 0);
    ASSERT_EQ(chown(folder.c_str(), kOther, kOther), 0);
    for (const char* link : {"d/x.txt", "d/dl", "dstart"}) {
      // lchown changes the link itself. With chown the call would follow it and give away the
      // target, and then link and target would have the same owner, which is not the case under
      // test.
      ASSERT_EQ(lchown(tree.Path(link).c_str(), c.linkOwner, c.linkOwner), 0);
    }
    std::vector<std::string> args = {"--replace", "bar", tree.Path(c.start), "foo"};
    if (*c.mask) args.insert(args.begin(), {"--mask", c.mask});
    BatchRun run = RunBatch(args);
    SCOPED_TRACE(std::string(c.label) + "\nstderr:\n" + run.err);
    const bool foreign = c.linkOwner != 0;
    EXPECT_EQ(run.exitCode, foreign ? 2 : 0);
    EXPECT_EQ(ReadAll(target), foreign ? "foo\n" : "bar\n");
    // Compared with the flag rather than just searched for, so root's own links must also leave
    // this message out.
    EXPECT_EQ(run.err.find("ファイルを書き込みモードでオープンできませんでした。\n"
                           "リンク先の所有者ではないほかのユーザーのシンボリックリンクを経由する"
                           "ファイルです。\n" +
                           std::string(c.name) + "\n") != std::string::npos,
              foreign);
  }
}

// A link found beside its target, and a file deeper than the path limit:
// the run replaces every listed line and reports nothing wrong.
TEST(ReplaceBatchTest, LinkBesideItsTargetAndDeepFileMakeACleanRun) {
  if (access(Program().c_str(), X_OK) != 0) FAIL() << Program() << " is not built";
  TempTree tree;
  std::string target = tree.Write("t.txt", "foo\n");
  ASSERT_EQ(symlink("t.txt", tree.Path("link.txt").c_str()), 0);
  const std::string name(250, 'n');
  int levels = 0;
  {
    ScopedChdir inside(tree.Root());
    // Each level adds 251 bytes, the name and a slash, so the loop stops at 20 levels, 5020 bytes,
    // beyond Linux's 4096-byte limit for one path. That is why the folders are made and entered
    // one step at a time: a single call with the whole path would fail.
    for (; levels * (name.size() + 1) < 5000; ++levels) {
      ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
      ASSERT_EQ(chdir(name.c_str()), 0);
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the program reads the file.
    std::ofstream("deep.txt") << "deep foo\n";
  }
  BatchRun run = RunBatch({"--subfolders", "--replace", "bar", "--backup", tree.Root(), "foo"});
  SCOPED_TRACE(run.err);
  EXPECT_EQ(run.exitCode, 0);
  // One line for t.txt and one for deep.txt. The line reached through link.txt must not be counted
  // again or reported as a failure.
  EXPECT_NE(run.err.find("status1: 置換数(2):置換ファイル数(2)\n"), std::string::npos);
  EXPECT_EQ(ReadAll(target), "bar\n");
  EXPECT_EQ(ReadAll(tree.Path("t.bak")), "foo\n");
  ScopedChdir inside(tree.Root());
  for (int n = 0; n < levels; ++n) ASSERT_EQ(chdir(name.c_str()), 0);
  EXPECT_EQ(ReadAll("deep.txt"), "deep bar\n");
  EXPECT_EQ(ReadAll("deep.bak"), "deep foo\n");
  for (const char* file : {"deep.txt", "deep.bak"}) unlink(file);
  // Climbs from the deepest folder and removes the one just left. rmdir takes only empty folders,
  // so both files are unlinked first and the order must run from the inside out.
  for (int n = 0; n < levels; ++n) {
    ASSERT_EQ(chdir(".."), 0);
    rmdir(name.c_str());
  }
}

}  // namespace
}  // namespace talve::test
