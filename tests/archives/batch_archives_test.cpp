// talve-batch --archives: members and compressed files searched, left alone
// by a replace, and the members it could not read told at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/batch_runner.h"
#include "support/temp_tree.h"

namespace talve::test {
namespace {

TEST(ArchivesBatchTest, SearchesInsideOnlyWhenAsked) {
  if (access(BatchProgram().c_str(), X_OK) != 0) FAIL() << BatchProgram() << " is not built";
  TempTree tree;
  ASSERT_TRUE(WritePacked(tree.Path("syslog.2.gz"), Packing::kGzip, {{"", "a\nerror here\n"}}));
  ASSERT_TRUE(WritePacked(tree.Path("src.zip"), Packing::kZip, {{"src/main.c", "error c\n"}}));
  tree.Write("broken.tgz", "not an archive at all");
  BatchRun on = RunBatch({"--archives", "--mask", "*.c *.2", tree.Root(), "error"});
  SCOPED_TRACE(on.err);
  EXPECT_EQ(on.exitCode, 0);
  EXPECT_EQ(on.out, "src.zip/src/main.c[1]: error c\nsyslog.2.gz[2]: error here\n");
  EXPECT_NE(on.err.find("status0: 検索終了(検索時間:"), std::string::npos);
  EXPECT_NE(on.err.find("圧縮ファイルの中の1個は、破損または暗号化のため検索できませんでした。"),
            std::string::npos);
  BatchRun off = RunBatch({"--mask", "*.c *.2", tree.Root(), "error"});
  EXPECT_EQ(off.exitCode, 1);
  EXPECT_EQ(off.out, "");
}

// Each compressed file and member is refused once, counted with the files
// left; the plain file beside them is replaced.
TEST(ArchivesBatchTest, TheReplaceLeavesMembersAsTheyAre) {
  if (access(BatchProgram().c_str(), X_OK) != 0) FAIL() << BatchProgram() << " is not built";
  TempTree tree;
  ASSERT_TRUE(WritePacked(tree.Path("app.log.gz"), Packing::kGzip, {{"", "foo\nfoo\n"}}));
  ASSERT_TRUE(WritePacked(tree.Path("src.tar.xz"), Packing::kTarXz, {{"a.txt", "foo\n"}}));
  tree.Write("plain.txt", "foo\n");
  const std::string gz = ReadAll(tree.Path("app.log.gz"));
  const std::string xz = ReadAll(tree.Path("src.tar.xz"));
  BatchRun run = RunBatch({"--archives", "--replace", "bar", tree.Root(), "foo"}, "", "/dev/null");
  SCOPED_TRACE(run.err);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("圧縮ファイルの中は置換できません。\napp.log.gz\n"), std::string::npos);
  EXPECT_NE(run.err.find("圧縮ファイルの中は置換できません。\nsrc.tar.xz/a.txt\n"),
            std::string::npos);
  // Once per file, though the first holds two hits.
  EXPECT_EQ(run.err.find("圧縮ファイルの中は置換できません。\napp.log.gz\n",
                         run.err.find("app.log.gz\n") + 1),
            std::string::npos);
  EXPECT_NE(run.err.find("status1: 置換数(1):置換ファイル数(1)\n"), std::string::npos);
  EXPECT_EQ(ReadAll(tree.Path("plain.txt")), "bar\n");
  EXPECT_EQ(ReadAll(tree.Path("app.log.gz")), gz);
  EXPECT_EQ(ReadAll(tree.Path("src.tar.xz")), xz);
}

}  // namespace
}  // namespace talve::test
