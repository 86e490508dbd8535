// talve-batch --undo and --journal: a replace undone by a new process, as
// after a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/batch_runner.h"
#include "support/journal_env.h"
#include "support/temp_tree.h"

namespace talve::test {
namespace {

std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[entry.path().string().substr(root.size())] = ReadAll(entry.path());
  }
  return files;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct BatchTree {
  JournalEnv journal;
  TempTree tree;
  std::map<std::string, std::string> original;
  BatchTree() {
    tree.Write("a.txt", "Foo foo\r\nnone\nlast foo");
    tree.Write("sub/b.txt", "foo\n");
    tree.Write("sub/none.txt", "nothing\n");
    original = Contents(tree.Root());
  }
  void Replace() {
    BatchRun run =
        RunBatch({"--subfolders", "--replace", "bar", tree.Root(), "foo"}, "", "/dev/null");
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
};

TEST(UndoBatchTest, UndoInANewProcessGivesTheTreeBack) {
  if (access(BatchProgram().c_str(), X_OK) != 0) FAIL() << BatchProgram() << " is not built";
  BatchTree t;
  t.Replace();
  ASSERT_NE(Contents(t.tree.Root()), t.original);
  BatchRun listed = RunBatch({"--journal"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_TRUE(Has(listed.out, "run-00000001")) << listed.out;
  EXPECT_TRUE(Has(listed.out, "\"foo\" -> \"bar\"  2 files, 0 not undoable  can be undone"))
      << listed.out;

  BatchRun undo = RunBatch({"--undo"});
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  // The question names the run.
  EXPECT_TRUE(Has(undo.err,
                  "次の置換で書き換えた2個のファイルを置換前の内容に戻します。よろしいですか？\n\n"
                  "置換日時: "))
      << undo.err;
  EXPECT_TRUE(Has(undo.err, "\nフォルダー: " + t.tree.Root() +
                                "\n検索文字列: foo\n置換文字列: bar\n" + t.tree.Path("a.txt") +
                                "\n" + t.tree.Path("sub/b.txt") + "\n"))
      << undo.err;
  EXPECT_TRUE(Has(undo.err, "2個のファイルを置換前の内容に戻しました。\n")) << undo.err;
  EXPECT_TRUE(Has(undo.err, "status1: 元に戻した数(2):残した数(0)\n")) << undo.err;
  EXPECT_EQ(Contents(t.tree.Root()), t.original);
  EXPECT_TRUE(Has(RunBatch({"--journal"}).out, "undone"));

  BatchRun again = RunBatch({"--undo"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err, "元に戻せる置換はありません。\n");
}

TEST(UndoBatchTest, FileEditedSinceIsLeftAndFailsTheRun) {
  if (access(BatchProgram().c_str(), X_OK) != 0) FAIL() << BatchProgram() << " is not built";
  BatchTree t;
  t.Replace();
  std::ofstream(t.tree.Path("sub/b.txt"), std::ios::app) << "edited\n";
  BatchRun undo = RunBatch({"--undo"});
  EXPECT_EQ(undo.exitCode, 2);
  EXPECT_TRUE(Has(undo.err, "次の1個のファイルは元に戻さずにそのままにしました。\n" +
                                t.tree.Path("sub/b.txt") + "\n"))
      << undo.err;
  EXPECT_TRUE(Has(undo.err, t.tree.Path("sub/b.txt") + "\n  置換後に更新されています。\n"))
      << undo.err;
  EXPECT_EQ(ReadAll(t.tree.Path("a.txt")), t.original["/a.txt"]);
  EXPECT_EQ(ReadAll(t.tree.Path("sub/b.txt")), "bar\nedited\n");
}

// Only a replace, an undo or a listing reads the journal: a search leaves
// even a run whose log is none of ours (a FIFO, which a reading sets aside)
// as it found it.
TEST(UndoBatchTest, ASearchDoesNotReadTheJournal) {
  if (access(BatchProgram().c_str(), X_OK) != 0) FAIL() << BatchProgram() << " is not built";
  JournalEnv journal;
  TempTree tree;
  tree.Write("a.txt", "foo\n");
  const std::string run = journal.Folder() + "/run-00000001";
  std::filesystem::create_directories(run);
  std::filesystem::permissions(journal.Folder() + "/..", std::filesystem::perms::owner_all);
  std::filesystem::permissions(journal.Folder(), std::filesystem::perms::owner_all);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  ASSERT_EQ(mkfifo((run + "/log").c_str(), 0600), 0);
  BatchRun search = RunBatch({tree.Root(), "foo"});
  EXPECT_EQ(search.exitCode, 0) << search.err;
  EXPECT_TRUE(std::filesystem::exists(run + "/log"));
  EXPECT_FALSE(std::filesystem::exists(run + "/log.damaged"));
  BatchRun listed = RunBatch({"--journal"});
  EXPECT_TRUE(std::filesystem::exists(run + "/log.damaged")) << listed.out << listed.err;
}

TEST(UndoBatchTest, UndoAndJournalStandAlone) {
  if (access(BatchProgram().c_str(), X_OK) != 0) FAIL() << BatchProgram() << " is not built";
  JournalEnv journal;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--undo", "/tmp", "foo"}, {"--journal", "--case"}}) {
    BatchRun run = RunBatch(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Has(run.err, "takes no other arguments")) << run.err;
  }
  BatchRun empty = RunBatch({"--journal"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_TRUE(Has(empty.err, "no replace journal")) << empty.err;
}

}  // namespace
}  // namespace talve::test
