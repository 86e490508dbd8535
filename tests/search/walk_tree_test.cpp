// The walk over folder trees: phases and order, masks, exclusions, limits,
// stop, links, FIFOs and deep folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "string_table.h"
#include "support/child_process.h"
#include "support/walk_fixture.h"

namespace talve::test {
namespace {

std::vector<std::string> Texts(const WalkResult& result) {
  std::vector<std::string> texts;
  for (const RecordedLine& line : result.lines) texts.push_back(line.text);
  return texts;
}

// The folder as the walk sees it (links in the temporary folder resolved).
std::string RealRoot(const TempTree& tree) {
  return std::filesystem::canonical(tree.Root()).string();
}

WalkRequest KeySearch(bool subfolders = false) {
  WalkRequest request;
  request.needle = "key";
  request.options.subfolders = subfolders;
  return request;
}

WalkRequest NeedleSearch(const std::string& needle) {
  WalkRequest request = KeySearch();
  request.needle = needle;
  return request;
}

TEST(WalkTreeTest, TwoMasksSearchAndListAFileOnce) {
  TempTree tree;
  tree.Write("a.c", "key\n");
  tree.Write("b.cpp", "key\n");
  tree.Write("c.h", "key\n");
  WalkRequest request = KeySearch();
  request.patterns = {"*.c", "*.c*"};
  WalkResult result = RunWalk(tree.Root(), request);
  EXPECT_EQ(Texts(result), (std::vector<std::string>{"a.c[1]: key", "b.cpp[1]: key"}));
  EXPECT_EQ(result.paths,
            (std::vector<std::string>{RealRoot(tree) + "/a.c", RealRoot(tree) + "/b.cpp"}));
  // One pattern: no duplicate check, and nothing is listed twice anyway.
  request.patterns = {"*.c*"};
  EXPECT_EQ(Texts(RunWalk(tree.Root(), request)),
            (std::vector<std::string>{"a.c[1]: key", "b.cpp[1]: key"}));
}

TEST(WalkTreeTest, ExcludedStemsCompareTheExtensionCutToThreeLetters) {
  TempTree tree;
  const std::vector<std::pair<std::string, bool>> names{
      {".profile", true}, {"A.TXT", false},     {"README", true}, {"archive.tar.gz", false},
      {"name.", true},    {"page.html", false}, {"x.tx", true},   {"y.Htmx", false}};
  for (const auto& [name, searched] : names) tree.Write(name, "key\n");
  WalkRequest request = KeySearch();
  request.stems = {"htm", "txt", "pro", "gz"};
  std::vector<std::string> expected;
  for (const auto& [name, searched] : names) {
    if (searched) expected.push_back(name + "[1]: key");
  }
  std::vector<std::string> got = Texts(RunWalk(tree.Root(), request));
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(WalkTreeTest, FilesComeBeforeSubfoldersInListingOrderAndDotFoldersAreNotEntered) {
  TempTree tree;
  tree.Write("z.txt", "key\n");
  tree.Write("b.txt", "key\n");
  tree.Write("c/d/g.txt", "key\n");
  tree.Write("a/f.txt", "key\n");
  tree.Write(".git/h.txt", "key\n");
  tree.Write("e/.hidden/i.txt", "key\n");
  const std::string root = RealRoot(tree);
  WalkResult result = RunWalk(tree.Root(), KeySearch(true));
  EXPECT_EQ(Texts(result),
            (std::vector<std::string>{root + "/b.txt[1]: key", root + "/z.txt[1]: key",
                                      root + "/a/f.txt[1]: key", root + "/c/d/g.txt[1]: key"}));
  EXPECT_EQ(result.folderAfter, root);
  // Without subfolders the display name is the bare name.
  EXPECT_EQ(Texts(RunWalk(tree.Root(), KeySearch(false))),
            (std::vector<std::string>{"b.txt[1]: key", "z.txt[1]: key"}));
}

TEST(WalkTreeTest, ProgressOncePerFileWithHitsAndNeverInBinaryMode) {
  TempTree tree;
  tree.Write("x.txt", "key\nkey\n");
  tree.Write("y.txt", "none\n");
  tree.Write("z.txt", "key\n");
  WalkResult text = RunWalk(tree.Root(), KeySearch());
  EXPECT_EQ(text.progress,
            (std::vector<std::string>{CodePageText("検索中...[検出数(2):検出ファイル数(1)]"),
                                      CodePageText("検索中...[検出数(3):検出ファイル数(2)]")}));
  WalkRequest binary = KeySearch();
  binary.options.binary = 1;
  WalkResult result = RunWalk(tree.Root(), binary);
  EXPECT_TRUE(result.progress.empty());
  const std::string suffix = CodePageText("バイト目");
  EXPECT_EQ(Texts(result), (std::vector<std::string>{"x.txt:0" + suffix, "z.txt:0" + suffix}));
  for (const RecordedLine& line : result.lines) EXPECT_EQ(line.at.line, 0u);
}

TEST(WalkTreeTest, FullTableOf512StopsFilesPatternsAndSubfolders) {
  TempTree tree;
  for (int i = 0; i < 520; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    tree.Write(name, "key\nkey\n");
  }
  tree.Write("a.log", "key\n");
  tree.Write("sub/s.txt", "key\n");
  WalkRequest request = KeySearch(true);
  request.patterns = {"*.txt", "*.log"};
  WalkResult result = RunWalk(tree.Root(), request);
  ASSERT_EQ(result.paths.size(), 512u);
  EXPECT_EQ(result.paths.back(), RealRoot(tree) + "/f511.txt");
  EXPECT_EQ(result.lines.size(), 1024u);  // the last file's hits are all there
  EXPECT_EQ(result.hitCount, 1024);
  EXPECT_EQ(result.lines.back().at.file, 511u);
  EXPECT_EQ(result.folderAfter, RealRoot(tree));
}

TEST(WalkTreeTest, StopEndsAfterTheCurrentFileAtEveryLevel) {
  TempTree tree;
  tree.Write("a.txt", "x\n");
  tree.Write("one/a.txt", "key 1\nkey 2\nkey 3\n");
  tree.Write("one/b.txt", "key\n");
  tree.Write("one/deeper/c.txt", "key\n");
  tree.Write("two/d.txt", "key\n");
  const std::string root = RealRoot(tree);
  WalkResult result =
      RunWalk(tree.Root(), KeySearch(true),
              [](SearchState& state, const RecordedLine&) { state.stopRequested.store(1); });
  EXPECT_EQ(Texts(result),
            (std::vector<std::string>{root + "/one/a.txt[1]: key 1", root + "/one/a.txt[2]: key 2",
                                      root + "/one/a.txt[3]: key 3"}));
  EXPECT_EQ(result.folderAfter, root);
}

// Stop acts at the next block of the file being searched, whatever its size;
// the hits before it stay. Whole file, tiny blocks, and binary.
TEST(WalkTreeTest, StopEndsTheFileBeingSearchedAtItsNextBlock) {
  TempTree tree;
  tree.Write("a.txt", "key\n" + std::string(200000, '.') + "\nkey\n");
  tree.Write("b.txt", "key\n");
  auto stopAtFirstHit = [](SearchState& state, const RecordedLine&) {
    state.stopRequested.store(1);
  };
  auto stopAtStart = [](SearchState& state) { state.stopRequested.store(1); };
  for (std::size_t size : {kDefaultScanBlockBytes, std::size_t{4093}, std::size_t{7}}) {
    WalkRequest text = KeySearch();
    text.tuning.blockBytes = size;
    WalkResult result = RunWalk(tree.Root(), text, stopAtFirstHit);
    EXPECT_EQ(Texts(result), (std::vector<std::string>{"a.txt[1]: key"})) << "block size " << size;
    EXPECT_TRUE(Texts(RunWalk(tree.Root(), text, {}, stopAtStart)).empty()) << size;
    WalkRequest binary = text;
    binary.options.binary = 1;
    EXPECT_TRUE(Texts(RunWalk(tree.Root(), binary, {}, stopAtStart)).empty()) << size;
    EXPECT_EQ(RunWalk(tree.Root(), binary, {}, stopAtStart).folderAfter, RealRoot(tree));
  }
}

// Each walk reads through buffers of its own: a walk run while another is in
// the middle of a file, at another block size, leaves that file's hits whole.
TEST(WalkTreeTest, AWalkRunInsideAnotherLeavesItsFileAlone) {
  TempTree outer;
  TempTree inner;
  outer.Write("a.txt", "key 1\nkey 2\n" + std::string(2000, '.') + "\nkey 3\n");
  inner.Write("b.txt", "zzz\n" + std::string(1500, ',') + "\nkey in b\n");
  WalkRequest innerRequest = KeySearch();
  innerRequest.tuning.blockBytes = 100;
  std::vector<std::string> innerTexts;
  WalkRequest outerRequest = KeySearch();
  outerRequest.tuning.blockBytes = 64;
  WalkResult result = RunWalk(outer.Root(), outerRequest, [&](SearchState&, const RecordedLine&) {
    if (innerTexts.empty()) innerTexts = Texts(RunWalk(inner.Root(), innerRequest));
  });
  EXPECT_EQ(Texts(result),
            (std::vector<std::string>{"a.txt[1]: key 1", "a.txt[2]: key 2", "a.txt[4]: key 3"}));
  EXPECT_EQ(innerTexts, (std::vector<std::string>{"b.txt[3]: key in b"}));
  EXPECT_EQ(result.folderAfter, RealRoot(outer));
}

// A walk started in /proc or led there by a link reads nothing there: such
// files can be endless (/proc/self/pagemap) or change what they show.
TEST(WalkTreeTest, FilesOnPseudoFileSystemsAreNotRead) {
  const std::string kernel = "/proc/sys/kernel";
  if (access((kernel + "/ostype").c_str(), R_OK) != 0) GTEST_SKIP() << "no " << kernel;
  WalkRequest request = KeySearch();
  request.needle = "linux";
  request.patterns = {"ostype"};
  TempTree tree;
  tree.Write("real.txt", "Linux\n");
  ASSERT_EQ(symlink((kernel + "/ostype").c_str(), tree.Path("os.txt").c_str()), 0);
  for (std::size_t size : {kDefaultScanBlockBytes, std::size_t{1}}) {
    request.tuning.blockBytes = size;
    WalkRequest real = NeedleSearch("linux");
    real.tuning.blockBytes = size;
    EXPECT_TRUE(Texts(RunWalk(kernel, request)).empty()) << "block size " << size;
    EXPECT_EQ(Texts(RunWalk(tree.Root(), real)), (std::vector<std::string>{"real.txt[1]: Linux"}))
        << "block size " << size;
  }
  // Nor is a pseudo file system entered from above.
  request.options.subfolders = 1;
  request.patterns = {"*.*"};
  EXPECT_TRUE(Texts(RunWalk("/proc/sys", request)).empty());
}

TEST(WalkTreeTest, LinkedFoldersLoopsAndFifosAreLeftAlone) {
  TempTree tree;
  tree.Write("real/f.txt", "key\n");
  ASSERT_EQ(symlink("..", tree.Path("real/loop").c_str()), 0);
  ASSERT_EQ(symlink("real", tree.Path("link").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(tree.Path("real/pipe.txt").c_str(), 0600), 0);
  const std::string root = RealRoot(tree);
  // A FIFO opened for reading would wait for a writer and hang the test.
  WalkResult result = RunWalk(tree.Root(), KeySearch(true));
  EXPECT_EQ(Texts(result), (std::vector<std::string>{root + "/real/f.txt[1]: key"}));
  EXPECT_EQ(result.folderAfter, root);
}

// As root the walk runs as an unprivileged user: root may read everything.
TEST(WalkTreeTest, UnreadableFilesAndFoldersArePassedOver) {
  TempTree tree;
  tree.Write("a.txt", "key\n");
  std::string closedFile = tree.Write("b.txt", "key\n");
  tree.Write("closed/c.txt", "key\n");
  tree.Write("open/d.txt", "key\n");
  ShareWithUnprivilegedChild(tree.Root());
  chmod(closedFile.c_str(), 0);
  chmod(tree.Path("closed").c_str(), 0);
  const std::string root = RealRoot(tree);
  EXPECT_TRUE(PassesInChild(
      [&] {
        WalkResult result = RunWalk(tree.Root(), KeySearch(true));
        EXPECT_EQ(Texts(result), (std::vector<std::string>{root + "/a.txt[1]: key",
                                                           root + "/open/d.txt[1]: key"}));
      },
      ChildUser::Unprivileged));
  chmod(tree.Path("closed").c_str(), 0755);
}

TEST(WalkTreeTest, AReadErrorEndsThatFileOnly) {
  TempTree tree;
  tree.Write("a.txt", "key\n");
  tree.Write("z.txt", "key\n");
  // Reading the process's own memory at offset 0 fails with EIO: a regular
  // file whose read goes wrong. The walk does not read it at all (it lies on
  // a pseudo file system); the scanner reports the error it meets there.
  ASSERT_EQ(symlink("/proc/self/mem", tree.Path("m.txt").c_str()), 0);
  char probe;
  int fd = open(tree.Path("m.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  bool fails = read(fd, &probe, 1) < 0;
  close(fd);
  if (!fails) GTEST_SKIP() << "reading /proc/self/mem did not fail here";
  WalkResult result = RunWalk(tree.Root(), KeySearch());
  EXPECT_EQ(Texts(result), (std::vector<std::string>{"a.txt[1]: key", "z.txt[1]: key"}));
  EXPECT_EQ(result.hitCount, 2);

  struct NoHits : PieceHitSink {
    bool OnPieceHit(std::string_view, std::uint64_t, TextMatch) override {
      ADD_FAILURE() << "a hit in unreadable bytes";
      return true;
    }
  } sink;
  std::unique_ptr<TextMatcher> matcher = MakeTextMatcher(MatchKind::Plain, "key");
  StopFlag running{0};
  BlockScanner scanner;
  BinaryReader reader;
  ASSERT_TRUE(reader.Open(tree.Path("m.txt")));
  EXPECT_FALSE(scanner.ScanText(reader, *matcher, sink, running));
  ASSERT_TRUE(reader.Open(tree.Path("m.txt")));
  EXPECT_FALSE(scanner.ScanBinary(reader, 4096, *matcher, running).has_value());
}

// Makes `levels` nested folders below `root` step by step (the whole path is
// longer than the kernel takes in one call) and a file at the bottom.
void MakeDeepTree(const std::string& root, int levels, const std::string& name) {
  ScopedChdir inside(root);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    ASSERT_EQ(chdir(name.c_str()), 0);
  }
  int fd = open("bottom.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "deep key\n", 9), 9);
  close(fd);
}

void RemoveDeepTree(const std::string& root, int levels, const std::string& name) {
  ScopedChdir inside(root);
  for (int i = 0; i < levels; ++i) {
    if (chdir(name.c_str()) != 0) return;
  }
  unlink("bottom.txt");
  for (int i = 0; i < levels; ++i) {
    if (chdir("..") != 0) return;
    rmdir(name.c_str());
  }
}

TEST(WalkTreeTest, DeepFoldersBeyondThePathLimitAreSearchedAndLeft) {
  TempTree tree;
  const int levels = 300;
  const std::string name = "folder_with_a_rather_long_name";
  MakeDeepTree(tree.Root(), levels, name);
  std::string expected = RealRoot(tree);
  for (int i = 0; i < levels; ++i) expected += "/" + name;
  expected += "/bottom.txt";
  ASSERT_GT(expected.size(), 8192u);
  WalkResult result = RunWalk(tree.Root(), KeySearch(true));
  ASSERT_EQ(result.paths.size(), 1u);
  EXPECT_EQ(result.paths[0], expected);
  EXPECT_EQ(result.folderAfter, RealRoot(tree));
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_LE(result.lines[0].text.size(), 1023u);  // the shown line is cut, the path is not
  RemoveDeepTree(tree.Root(), levels, name);
}

}  // namespace
}  // namespace talve::test
