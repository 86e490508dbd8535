// Searching inside compressed files and archives: each format read at test
// time, members taken as files of their own (masks, order, the 512-file
// limit, a stop), and the members that cannot be read or expand too far.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "member_copies.h"
#include "support/archive_writer.h"
#include "support/temp_tree.h"
#include "support/walk_fixture.h"

namespace talve::test {
namespace {

// An environment variable set for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    had_ = getenv(name) != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

std::vector<std::string> Texts(const WalkResult& result) {
  std::vector<std::string> texts;
  for (const RecordedLine& line : result.lines) texts.push_back(line.text);
  return texts;
}

WalkRequest ArchiveRequest(const std::string& needle, std::vector<std::string> patterns = {"*.*"}) {
  WalkRequest request;
  request.needle = needle;
  request.patterns = std::move(patterns);
  return request;
}

// Runs the walk with archives on (or off), the other settings as given.
WalkResult RunArchiveWalk(const std::string& folder, const WalkRequest& request,
                          bool archives = true,
                          std::function<void(SearchState&, const RecordedLine&)> onLine = {},
                          std::uint64_t* unreadable = nullptr, std::uint64_t* oversized = nullptr) {
  return RunWalk(
      folder, request, std::move(onLine),
      [archives](SearchState& state) { state.request.searchArchives = archives; },
      [unreadable, oversized](SearchState& state) {
        if (unreadable) *unreadable = state.unreadableMembers;
        if (oversized) *oversized = state.oversizedMembers;
      });
}

struct FormatCase {
  const char* label;
  Packing packing;
  const char* fileName;
  std::vector<const char*> expected;  // results lines, without subfolders
};

class ArchiveFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ArchiveFormats, HitsInsideAreShownUnderTheArchivesName) {
  const FormatCase& c = GetParam();
  TempTree tree;
  const std::vector<MemberBytes> members = {{"src/main.c", "int x;\nint main() { return 0; }\n"},
                                            {"README", "read me\nmain page\n"}};
  if (!WritePacked(tree.Path(c.fileName), c.packing, members)) {
    GTEST_SKIP() << "this libarchive cannot write " << c.label;
  }
  WalkResult result = RunArchiveWalk(tree.Root(), ArchiveRequest("main"));
  std::vector<std::string> expected(c.expected.begin(), c.expected.end());
  EXPECT_EQ(Texts(result), expected);
  // Off: the packed bytes are searched as they lie, as one file of its own.
  for (const std::string& text :
       Texts(RunArchiveWalk(tree.Root(), ArchiveRequest("main"), false))) {
    EXPECT_EQ(text.rfind(std::string(c.fileName) + "[", 0), 0u) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachFormat, ArchiveFormats,
    ::testing::Values(
        FormatCase{
            "gzip", Packing::kGzip, "syslog.2.gz", {"syslog.2.gz[2]: int main() { return 0; }"}},
        FormatCase{
            "bzip2", Packing::kBzip2, "notes.bz2", {"notes.bz2[2]: int main() { return 0; }"}},
        FormatCase{"xz", Packing::kXz, "notes.xz", {"notes.xz[2]: int main() { return 0; }"}},
        FormatCase{"zstd", Packing::kZstd, "notes.zst", {"notes.zst[2]: int main() { return 0; }"}},
        FormatCase{"zip",
                   Packing::kZip,
                   "project.zip",
                   {"project.zip/src/main.c[2]: int main() { return 0; }",
                    "project.zip/README[2]: main page"}},
        FormatCase{"tar.gz",
                   Packing::kTarGz,
                   "src-1.0.tar.gz",
                   {"src-1.0.tar.gz/src/main.c[2]: int main() { return 0; }",
                    "src-1.0.tar.gz/README[2]: main page"}},
        FormatCase{"tar.xz",
                   Packing::kTarXz,
                   "src-1.0.tar.xz",
                   {"src-1.0.tar.xz/src/main.c[2]: int main() { return 0; }",
                    "src-1.0.tar.xz/README[2]: main page"}},
        FormatCase{"7z",
                   Packing::kSevenZip,
                   "backup.7z",
                   {"backup.7z/src/main.c[2]: int main() { return 0; }",
                    "backup.7z/README[2]: main page"}}),
    [](const auto& info) {
      std::string name = info.param.label;
      for (char& c : name) {
        if (c == '.') c = '_';
      }
      return name;
    });

struct MaskCase {
  const char* label;
  std::vector<std::string> patterns;
  std::vector<std::string> stems;
  std::vector<const char*> expected;
};

class ArchiveMasks : public ::testing::TestWithParam<MaskCase> {};

// The masks and excluded extensions apply to the names inside; the files of a
// folder come before its archives, the members in the archive's order.
TEST_P(ArchiveMasks, ApplyToTheNamesInside) {
  const MaskCase& c = GetParam();
  TempTree tree;
  tree.Write("plain.c", "needle in a plain file\n");
  ASSERT_TRUE(WritePacked(tree.Path("src.tar.gz"), Packing::kTarGz,
                          {{"src/main.c", "needle c\n"},
                           {"src/util.h", "needle h\n"},
                           {"./docs/readme.txt", "needle txt\n"}}));
  ASSERT_TRUE(WritePacked(tree.Path("app.log.gz"), Packing::kGzip, {{"", "needle log\n"}}));
  WalkRequest request = ArchiveRequest("needle", c.patterns);
  request.stems = c.stems;
  WalkResult result = RunArchiveWalk(tree.Root(), request);
  std::vector<std::string> expected(c.expected.begin(), c.expected.end());
  EXPECT_EQ(Texts(result), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, ArchiveMasks,
    ::testing::Values(
        MaskCase{"every_name",
                 {"*.*"},
                 {},
                 {"plain.c[1]: needle in a plain file", "app.log.gz[1]: needle log",
                  "src.tar.gz/src/main.c[1]: needle c", "src.tar.gz/src/util.h[1]: needle h",
                  "src.tar.gz/docs/readme.txt[1]: needle txt"}},
        MaskCase{"c_files_inside_an_archive_of_another_name",
                 {"*.c"},
                 {},
                 {"plain.c[1]: needle in a plain file", "src.tar.gz/src/main.c[1]: needle c"}},
        MaskCase{"two_masks_in_archive_order",
                 {"*.h", "*.c"},
                 {},
                 {"plain.c[1]: needle in a plain file", "src.tar.gz/src/main.c[1]: needle c",
                  "src.tar.gz/src/util.h[1]: needle h"}},
        MaskCase{
            "a_compressed_file_by_the_name_inside", {"*.log"}, {}, {"app.log.gz[1]: needle log"}},
        MaskCase{"excluded_inside",
                 {"*.*"},
                 {"h", "txt"},
                 {"plain.c[1]: needle in a plain file", "app.log.gz[1]: needle log",
                  "src.tar.gz/src/main.c[1]: needle c"}},
        MaskCase{
            "excluded_archive_extension", {"*.*"}, {"gz"}, {"plain.c[1]: needle in a plain file"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ArchiveWalk, MembersShowTheArchivesPathAsAFolderWithSubfolders) {
  TempTree tree;
  tree.MakeFolder("deep");
  ASSERT_TRUE(WritePacked(tree.Path("deep/src.zip"), Packing::kZip, {{"a/b.txt", "needle\n"}}));
  WalkRequest request = ArchiveRequest("needle");
  request.options.subfolders = true;
  WalkResult result = RunArchiveWalk(tree.Root(), request);
  ASSERT_EQ(result.paths.size(), 1u);
  const std::string resolved = FullPath(tree.Root());
  EXPECT_EQ(result.paths[0], resolved + "/deep/src.zip/a/b.txt");
  EXPECT_EQ(Texts(result), std::vector<std::string>{resolved + "/deep/src.zip/a/b.txt[1]: needle"});
}

// A member with hits counts as one file: the table fills at 512 members.
TEST(ArchiveWalk, TheFoundFileLimitCountsMembers) {
  TempTree tree;
  std::vector<MemberBytes> members;
  for (int i = 0; i < 600; ++i) members.push_back({"m" + std::to_string(i) + ".txt", "needle\n"});
  ASSERT_TRUE(WritePacked(tree.Path("many.tar"), Packing::kTar, members));
  tree.Write("sub/after.txt", "needle\n");
  WalkRequest request = ArchiveRequest("needle");
  request.options.subfolders = true;
  WalkResult result = RunArchiveWalk(tree.Root(), request);
  EXPECT_EQ(result.paths.size(), static_cast<std::size_t>(kMaxFoundFiles));
  EXPECT_EQ(result.lines.size(), static_cast<std::size_t>(kMaxFoundFiles));
  EXPECT_EQ(result.lines.back().text, FullPath(tree.Root()) + "/many.tar/m511.txt[1]: needle");
}

// A stop inside a member keeps the hits of the block it came in and searches
// no later member, as for files.
TEST(ArchiveWalk, AStopInsideAMemberEndsItAndTheWalk) {
  TempTree tree;
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "needle " + std::to_string(i) + "\n";
  ASSERT_TRUE(WritePacked(tree.Path("logs.zip"), Packing::kZip,
                          {{"first.log", many}, {"second.log", "needle\n"}}));
  WalkRequest request = ArchiveRequest("needle");
  request.tuning.blockBytes = 256;
  WalkResult result =
      RunArchiveWalk(tree.Root(), request, true,
                     [](SearchState& state, const RecordedLine&) { state.stopRequested.store(1); });
  ASSERT_FALSE(result.lines.empty());
  EXPECT_LT(result.lines.size(), 100u);
  EXPECT_EQ(result.paths.size(), 1u);
  for (const RecordedLine& line : result.lines) {
    EXPECT_EQ(line.text.rfind("logs.zip/first.log[", 0), 0u) << line.text;
  }
}

// Encrypted and damaged members are skipped and counted; the walk goes on to
// the next member and the next file, also after an archive it cannot read on.
TEST(ArchiveWalk, UnreadableMembersAreCountedAndTheWalkGoesOn) {
  TempTree tree;
  if (!WritePacked(tree.Path("secret.zip"), Packing::kZip, {{"hidden.txt", "needle hidden\n"}},
                   "password")) {
    GTEST_SKIP() << "this libarchive cannot encrypt a zip";
  }
  // A tar.gz cut short inside its second member's data.
  std::string member(4096, 'x');
  member += "\nneedle late\n";
  ASSERT_TRUE(WritePacked(tree.Path("cut.tgz"), Packing::kTar,
                          {{"early.txt", "needle early\n"}, {"late.txt", member}}));
  std::string tar = ReadAll(tree.Path("cut.tgz"));
  ASSERT_TRUE(WritePacked(tree.Path("cut.tgz"), Packing::kGzip, {{"", tar.substr(0, 2048)}}));
  // Not gzip at all, though named so.
  tree.Write("broken.tar.gz", std::string("\x1f\x8b\x08\x00garbage", 12));
  tree.Write("sub/after.txt", "needle after\n");
  WalkRequest request = ArchiveRequest("needle");
  request.options.subfolders = true;
  std::uint64_t unreadable = 0;
  WalkResult result = RunArchiveWalk(tree.Root(), request, true, {}, &unreadable);
  const std::string root = FullPath(tree.Root());
  EXPECT_EQ(Texts(result), (std::vector<std::string>{root + "/cut.tgz/early.txt[1]: needle early",
                                                     root + "/sub/after.txt[1]: needle after"}));
  // The encrypted member, the cut one, and the archive that is none.
  EXPECT_EQ(unreadable, 3u);
}

// A member that expands past the limit is ended and counted; the walk goes on.
TEST(ArchiveWalk, ADecompressionBombIsEnded) {
  TempTree tree;
  std::string zeros(8u << 20, '\0');
  zeros += "needle\n";
  ASSERT_TRUE(WritePacked(tree.Path("bomb.gz"), Packing::kGzip, {{"", zeros}}));
  tree.Write("z.txt", "needle\n");
  WalkRequest request = ArchiveRequest("needle");
  request.tuning.expansion = {1u << 20, 100};
  std::uint64_t oversized = 0;
  WalkResult result = RunArchiveWalk(tree.Root(), request, true, {}, nullptr, &oversized);
  EXPECT_EQ(Texts(result), std::vector<std::string>{"z.txt[1]: needle"});
  EXPECT_EQ(oversized, 1u);
}

// A member's encoding is its own, as a file's is.
TEST(ArchiveWalk, EachMemberIsReadInItsOwnEncoding) {
  TempTree tree;
  const std::string utf16 = std::string("\xff\xfe", 2) + std::string("n\0e\0e\0d\0l\0e\0\n\0", 14);
  ASSERT_TRUE(WritePacked(tree.Path("mixed.zip"), Packing::kZip,
                          {{"bom.txt", "\xef\xbb\xbfneedle bom\n"}, {"wide.txt", utf16}}));
  WalkResult result = RunArchiveWalk(tree.Root(), ArchiveRequest("needle"));
  EXPECT_EQ(Texts(result), (std::vector<std::string>{"mixed.zip/bom.txt[1]: needle bom",
                                                     "mixed.zip/wide.txt[1]: needle"}));
  ASSERT_EQ(result.encodings.size(), 2u);
  EXPECT_EQ(result.encodings[0], FileEncoding::Utf8Bom);
  EXPECT_EQ(result.encodings[1], FileEncoding::Utf16Le);
}

// A hit's member is copied read-only into a folder of the user's alone, and
// the copies go with RemoveAll.
TEST(MemberCopies, CopyAMemberPrivatelyAndRemoveIt) {
  TempTree tree;
  TempTree runtime;
  chmod(runtime.Root().c_str(), 0700);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Root());
  ASSERT_TRUE(WritePacked(tree.Path("src.tar.xz"), Packing::kTarXz,
                          {{"a.txt", "first\n"}, {"src/main.c", "int main;\n"}}));
  ASSERT_TRUE(WritePacked(tree.Path("app.log.gz"), Packing::kGzip, {{"", "log text\n"}}));
  MemberCopies copies;
  const std::string copy = copies.CopyOf(tree.Path("src.tar.xz"), 1, "src/main.c");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(copy.rfind(runtime.Root() + "/", 0), 0u) << copy;
  EXPECT_EQ(copy.substr(copy.size() - 7), "/main.c");
  EXPECT_EQ(ReadAll(copy), "int main;\n");
  struct stat status {};
  ASSERT_EQ(stat(copy.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0400u);
  ASSERT_EQ(stat(copies.Folder().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  const std::string log = copies.CopyOf(tree.Path("app.log.gz"), 0, "");
  EXPECT_EQ(log.substr(log.size() - 8), "/app.log");
  EXPECT_EQ(ReadAll(log), "log text\n");
  // A member that is not where the search saw it is not copied.
  EXPECT_EQ(copies.CopyOf(tree.Path("src.tar.xz"), 1, "src/other.c"), "");
  const std::string folder = copies.Folder();
  copies.RemoveAll();
  EXPECT_NE(access(folder.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace talve::test
