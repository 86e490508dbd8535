// The replace puts files in place in groups whose syncs overlap. A file in
// the middle of a group that fails, before its new text is written or just
// before its rename, is told where it would be told one file at a time, the
// files around it are rewritten and counted, the progress keeps its order,
// and the undo gives every rewritten file its old text back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "replace_fixture.h"
#include "safe_rewrite.h"
#include "support/journal_env.h"
#include "support/store_env.h"
#include "undo_test_support.h"

namespace talve::test {
namespace {

// Enough files for groups of 1, 2, 4, 8 and 16; the one that fails lies
// inside the group of 16 (files 15 to 30).
constexpr int kFiles = 40;
constexpr int kFailing = 21;
const std::string kOld = "foo\nline\n";
const std::string kNew = "bar\nline\n";
const std::string kEdited = "edited\n";

bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  long flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

std::string BigText() {
  std::string text;
  while (text.size() < 1200 * 1024) text += "a foo line of the big file\n";
  return text;
}

struct Files {
  std::string root;
  std::vector<std::string> paths;
  std::string failingOld;  // the failing file's text before the replace
};

struct GroupCase {
  const char* label;
  bool onSmallDisk;   // the files on a tmpfs with room for all but the big one
  bool failingIsBig;  // the failing file is too large for the room left
  bool beforeSearch;  // `act` comes before the search, else between it and the replace
  // Acts on the failing file; false to skip the case.
  std::function<bool(const Files&, const std::string& path)> act;
  std::function<std::string(const std::string& name)> message;
  std::function<std::string(const Files&)> failingAfter;
};

// The file `path` renamed over by another program's save.
void SaveByRename(const std::string& path) {
  std::ofstream(path + ".new") << kEdited;
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

class ReplaceGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ReplaceGroupTest, FailingFileInTheMiddleKeepsOrderAndJournal) {
  const GroupCase& c = GetParam();
  StoreEnv store;
  JournalEnv journal;
  TempTree tree;
  TmpfsMount disk(4 * 1024 * 1024);
  if (c.onSmallDisk && !disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  Files files;
  files.root = c.onSmallDisk ? disk.Root() : tree.Root();
  files.failingOld = c.failingIsBig ? BigText() : kOld;
  for (int n = 0; n < kFiles; ++n) {
    // Two folders, so that a group syncs more than one.
    char name[32];
    std::snprintf(name, sizeof name, "%s/f%02d.txt", n < kFiles / 2 ? "a" : "b", n);
    std::string path = files.root + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << (n == kFailing ? files.failingOld : kOld);
    files.paths.push_back(path);
  }
  const std::string failing = files.paths[kFailing];
  if (c.onSmallDisk) {
    // Room for a group of small new texts, not for the big one's.
    struct statvfs space;
    ASSERT_EQ(statvfs(disk.Root().c_str(), &space), 0);
    std::size_t room = space.f_bavail * space.f_frsize;
    ASSERT_GT(room, 600u * 1024);
    std::ofstream(disk.Path("filler"), std::ios::binary) << std::string(room - 512 * 1024, 'z');
  }

  if (c.beforeSearch && !c.act(files, failing)) GTEST_SKIP() << "cannot make the file fail here";
  ReplaceSetup setup;
  setup.Search(files.paths, "foo", "bar", true);
  if (!c.beforeSearch && !c.act(files, failing)) GTEST_SKIP() << "cannot make the file fail here";
  setup.Replace();
  SetRewriteStageHook({});
  SetImmutable(failing, false);

  std::vector<std::string> shown = setup.MessageTexts();
  ASSERT_EQ(shown.size(), 2u) << shown.back();  // the question, then the failing file
  EXPECT_EQ(shown[1], c.message(std::filesystem::path(failing).filename().string()));
  EXPECT_EQ(setup.dialog.statusText[1], "置換数(39):置換ファイル数(39)");
  // The progress moves forward only, and ends on the last entry.
  const std::vector<int>& selected = setup.dialog.selections;
  ASSERT_FALSE(selected.empty());
  EXPECT_TRUE(std::is_sorted(selected.begin(), selected.end() - 1));
  EXPECT_EQ(std::adjacent_find(selected.begin(), selected.end() - 1), selected.end() - 1);
  EXPECT_EQ(selected.back(), setup.state->hitCount.load() - 1);
  for (int n = 0; n < kFiles; ++n) {
    // Compared whole, never printed: the big file is large.
    EXPECT_TRUE(ReadAll(files.paths[n]) == (n == kFailing ? c.failingAfter(files) : kNew))
        << files.paths[n];
  }
  EXPECT_TRUE(TempLeftovers(files.root + "/a").empty());
  EXPECT_TRUE(TempLeftovers(files.root + "/b").empty());

  UndoCommand undo;
  undo.Run();
  EXPECT_EQ(undo.Last().icon, MessageIcon::Information) << undo.Last().text;
  for (int n = 0; n < kFiles; ++n) {
    EXPECT_TRUE(ReadAll(files.paths[n]) == (n == kFailing ? c.failingAfter(files) : kOld))
        << files.paths[n];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceGroupTest,
    ::testing::Values(
        GroupCase{"ChangedSinceTheSearch", false, false, false,
                  [](const Files&, const std::string& path) {
                    std::ofstream(path, std::ios::binary | std::ios::app) << kEdited;
                    return true;
                  },
                  ChangedMessage, [](const Files&) { return kOld + kEdited; }},
        GroupCase{"SavedByRenameRightBeforeItsRename", false, false, false,
                  [](const Files&, const std::string& path) {
                    // At its last look, after the whole group is journalled.
                    SetRewriteStageHook([path, reached = 0](RewriteStage stage) mutable {
                      // Every file before it passes its last look.
                      if (stage == RewriteStage::kLastLookPassed && ++reached == kFailing + 1) {
                        SaveByRename(path);
                      }
                    });
                    return true;
                  },
                  ChangedMessage, [](const Files&) { return kEdited; }},
        GroupCase{"Unwritable", false, false, true,
                  [](const Files&, const std::string& path) {
                    return geteuid() == 0 && SetImmutable(path, true);
                  },
                  [](const std::string& name) { return WriteOpenMessage(name, kFileLocked); },
                  [](const Files&) { return kOld; }},
        GroupCase{"OutOfRoom", true, true, false,
                  [](const Files&, const std::string&) { return true; },
                  [](const std::string& name) { return WriteOpenMessage(name, kDiskFull); },
                  [](const Files& files) { return files.failingOld; }}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return info.param.label; });

}  // namespace
}  // namespace talve::test
