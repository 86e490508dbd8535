// The saved results log: its lines and bytes, replacing an existing file, and
// every way saving can fail leaving nothing behind and saying why.
#include "results_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "safe_rewrite.h"
#include "support/temp_tree.h"
#include "support/unprivileged.h"

namespace talve::test {
namespace {

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void Chown(const std::string& path) {
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
  }
}

struct BytesCase {
  const char* label;
  CodePageKind codePage;
  std::string searchText;
  std::vector<std::string> lines;
  std::string statusText;
  std::string expected;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.label; }

ResultsStore StoreOf(const std::vector<std::string>& lines) {
  ResultsStore store;
  for (const std::string& line : lines) store.Append(line, Hit{});
  return store;
}

class LogBytesTest : public ::testing::TestWithParam<BytesCase> {
 protected:
  void TearDown() override { SetCodePage(CodePageKind::Utf8); }
};

TEST_P(LogBytesTest, LinesAsListedEachEndingInCrLf) {
  const BytesCase& c = GetParam();
  SetCodePage(c.codePage);
  const ResultsStore lines = StoreOf(c.lines);
  const ResultsLog log{c.searchText, lines, c.statusText};
  EXPECT_EQ(log.Bytes(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogBytesTest,
    ::testing::Values(
        // The search-string line, the three results lines, the status line.
        BytesCase{"threeLinesGiveFive",
                  CodePageKind::Utf8,
                  "hello",
                  {"/d/a.txt[1]: hello world", "/d/a.txt[3]: HELLO again", "/d/b.bin:0バイト目"},
                  "検索終了(検索時間:5ms)",
                  "検索文字列:hello\r\n/d/a.txt[1]: hello "
                  "world\r\n/d/a.txt[3]: HELLO again\r\n"
                  "/d/b.bin:0バイト目\r\n検索終了(検索時間:5ms)\r\n"},
        // With the focus away from the list part 0 is empty: CR LF alone.
        BytesCase{"emptyStatusGivesEmptyLastLine",
                  CodePageKind::Utf8,
                  "x",
                  {"/d/a.txt[2]: x"},
                  "",
                  "検索文字列:x\r\n/d/a.txt[2]: x\r\n\r\n"},
        BytesCase{"tabKept",
                  CodePageKind::Utf8,
                  "int",
                  {"/d/a.c[4]: \tint x;\t// y"},
                  "s",
                  "検索文字列:int\r\n/d/a.c[4]: \tint x;\t// y\r\ns\r\n"},
        // The own text in Shift_JIS; the lines' bytes as they are, a second
        // byte 0x5C included.
        BytesCase{"shiftJisCodePage",
                  CodePageKind::Cp932,
                  "\x95\x5c",
                  {"/d/\x95\x5c.txt[1]: \x95\x5c"},
                  "\x83\x65",
                  "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1:\x95\x5c\r\n"
                  "/d/\x95\x5c.txt[1]: \x95\x5c\r\n\x83\x65\r\n"}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return info.param.label; });

TEST(ResultsLogTest, SaveWritesANewFileWithTheUsualMode) {
  TempTree tree;
  const std::string path = tree.Path("TALVE32.LOG");
  const ResultsStore lines = StoreOf({"/d/a.txt[1]: a"});
  const ResultsLog log{"a", lines, ""};
  ASSERT_TRUE(log.Save(path).Ok());
  EXPECT_EQ(ReadAll(path), log.Bytes());
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(Entries(tree.Root()), std::set<std::string>{"TALVE32.LOG"});
}

// An existing file is replaced, never appended to, and keeps its permission
// bits; a symbolic link stays a link to the new text.
TEST(ResultsLogTest, SaveReplacesAnExistingFileWhole) {
  TempTree tree;
  const std::string path = tree.Write("old.LOG", std::string(5000, 'o'));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(symlink("old.LOG", tree.Path("link.LOG").c_str()), 0);
  const ResultsStore lines = StoreOf({"/d/a.txt[1]: a"});
  const ResultsLog log{"a", lines, "done"};
  ASSERT_TRUE(log.Save(tree.Path("link.LOG")).Ok());
  EXPECT_EQ(ReadAll(path), log.Bytes());
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("link.LOG")));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(tree.Root()), (std::set<std::string>{"link.LOG", "old.LOG"}));
}

struct FailureCase {
  const char* label;
  mode_t folderMode;
  const char* existing;  // text of an existing file, or nullptr
  mode_t fileMode;
  const char* path;  // relative to the tree
  rlim_t sizeLimit;  // 0: none
  int error;
  RewriteCause cause;  // what refused it: the folder, the file, or the writing
  const char* reason;  // in the message
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class LogSaveFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A log that cannot be saved leaves nothing behind, an existing file as it
// was, and a message that names the file and the reason.
TEST_P(LogSaveFailureTest, NothingLeftAndTheReasonTold) {
  const FailureCase& c = GetParam();
  TempTree tree;
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  const std::string folder = tree.MakeFolder("d");
  if (c.existing) {
    tree.Write("d/TALVE32.LOG", c.existing);
    Chown(tree.Path("d/TALVE32.LOG"));
    ASSERT_EQ(chmod(tree.Path("d/TALVE32.LOG").c_str(), c.fileMode), 0);
  }
  Chown(folder);
  ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
  const std::set<std::string> before = Entries(folder);
  const std::string path = tree.Path(c.path);
  const ResultsStore lines = StoreOf({std::string(4000, 'x')});
  const ResultsLog log{"a", lines, ""};

  RewriteResult failure;
  {
    ScopedUnprivileged unprivileged;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    if (c.sizeLimit) {
      IgnoreFileSizeSignal();
      const rlimit limit{c.sizeLimit, old.rlim_max};
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    failure = log.Save(path);
    setrlimit(RLIMIT_FSIZE, &old);
  }
  EXPECT_EQ(failure.error, c.error) << strerror(failure.error);
  EXPECT_EQ(failure.cause, c.cause);
  EXPECT_EQ(Entries(folder), before);
  if (c.existing) {
    EXPECT_EQ(ReadAll(tree.Path("d/TALVE32.LOG")), c.existing);
  }
  const std::string message = LogSaveFailureMessage(path, failure);
  EXPECT_EQ(message, "検索結果を保存できませんでした。\n" + std::string(c.reason) + "\n" + path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogSaveFailureTest,
    ::testing::Values(
        FailureCase{"readOnlyFolder", 0555, nullptr, 0, "d/TALVE32.LOG", 0, EACCES,
                    RewriteCause::kFolderError, "フォルダーに書き込む権限がありません。"},
        FailureCase{"readOnlyFolderWithTheFile", 0555, "old text\r\n", 0644, "d/TALVE32.LOG", 0,
                    EACCES, RewriteCause::kFolderError, "フォルダーに書き込む権限がありません。"},
        FailureCase{"readOnlyFile", 0755, "old text\r\n", 0444, "d/TALVE32.LOG", 0, EACCES,
                    RewriteCause::kFileError, "ファイルに書き込む権限がありません。"},
        FailureCase{"missingFolder", 0755, nullptr, 0, "d/none/TALVE32.LOG", 0, ENOENT,
                    RewriteCause::kFolderError, "保存先のフォルダーが見つかりません。"},
        // A write that fails halfway (here the file-size limit; a full disk
        // takes the same way).
        FailureCase{"writeFails", 0755, "old text\r\n", 0644, "d/TALVE32.LOG", 1024, EFBIG,
                    RewriteCause::kWriteError, "ファイルサイズの上限を超えています。"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

}  // namespace
}  // namespace talve::test
