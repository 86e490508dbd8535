#include "drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace talve {
namespace {

std::vector<std::string> MountPoints() {
  std::vector<std::string> points;
  for (const Drive& drive : DriveTable::Instance().Drives()) points.push_back(drive.mountPoint);
  return points;
}

TEST(DriveTableTest, KeepsRealFileSystemsOnly) {
  DriveTable& table = DriveTable::Instance();
  table.LoadMounts(
      "/dev/vda1 / ext4 rw,relatime 0 0\n"
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /sys/fs/cgroup tmpfs rw 0 0\n"
      "cgroup2 /sys/fs/cgroup/unified cgroup2 rw 0 0\n"
      "udev /dev devtmpfs rw 0 0\n"
      "devpts /dev/pts devpts rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "/dev/vda2 /home ext4 rw 0 0\n"
      "/dev/vda2 /home ext4 rw 0 0\n"  // mounted twice: one drive
      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
      "server:/export /mnt/net nfs4 rw 0 0\n"
      "systemd-1 /proc/sys/fs/binfmt_misc autofs rw 0 0\n"
      "mqueue /dev/mqueue mqueue rw 0 0\n"
      "\n"
      "garbage\n");
  EXPECT_EQ(MountPoints(),
            (std::vector<std::string>{"/", "/home", "/media/usb stick", "/mnt/net", "/tmp"}));
  for (std::size_t i = 0; i < table.Drives().size(); ++i) {
    EXPECT_EQ(table.Drives()[i].number, static_cast<int>(i) + 1);
  }
  EXPECT_EQ(DriveBoxText(table.Drives()[0]), "[-/-]");
  EXPECT_EQ(DriveBoxText(table.Drives()[1]), "[-/home-]");
}

TEST(DriveTableTest, PathsBelongToTheLongestWholeComponentPrefix) {
  DriveTable& table = DriveTable::Instance();
  table.LoadMounts("a / ext4 rw 0 0\nb /home ext4 rw 0 0\nc /home/me/data ext4 rw 0 0\n");
  const std::vector<std::pair<std::string, int>> cases = {
      {"/", 1},
      {"/etc", 1},
      {"/home", 2},
      {"/home/", 2},
      {"/homework", 1},
      {"/home/me", 2},
      {"/home/me/data", 3},
      {"/home/me/data2", 2},
      {"/home/me/data/x", 3},
      {"relative", 0},
      {"", 0},
  };
  for (const auto& [path, drive] : cases) {
    EXPECT_EQ(table.DriveOfPath(path), drive) << path;
  }
  table.LoadMounts("b /home ext4 rw 0 0\n");
  EXPECT_EQ(table.DriveOfPath("/etc"), 0);  // no root drive: no drive at all
}

// Drives whose mount points are folders of the fixture, so that moving between
// them really changes the current folder.
class DriveMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    one_ = tree_.MakeFolder("one");
    two_ = tree_.MakeFolder("two");
    tree_.MakeFolder("one/deep/er");
    tree_.MakeFolder("two/sub");
    DriveTable::Instance().LoadMounts("x " + one_ + " ext4 rw 0 0\ny " + two_ + " ext4 rw 0 0\n");
  }
  std::string Here() { return DriveTable::CurrentFolder(); }

  test::TempTree tree_;
  test::ScopedChdir back_{"/"};
  std::string one_, two_;
};

TEST_F(DriveMovesTest, EachDriveRemembersItsFolder) {
  DriveTable& table = DriveTable::Instance();
  EXPECT_EQ(table.CurrentDrive(), 0);  // "/" is no drive of this table
  ASSERT_EQ(table.ChangeDrive(1), 0);
  EXPECT_EQ(Here(), one_);
  ASSERT_EQ(table.ChangeFolder("deep/er"), 0);
  EXPECT_EQ(table.RememberedFolder(1), one_ + "/deep/er");
  ASSERT_EQ(table.ChangeDrive(2), 0);
  EXPECT_EQ(Here(), two_);
  EXPECT_EQ(table.CurrentDrive(), 2);
  ASSERT_EQ(chdir("sub"), 0);  // a plain chdir: remembered when the drive is left
  ASSERT_EQ(table.ChangeDrive(1), 0);
  EXPECT_EQ(Here(), one_ + "/deep/er");
  EXPECT_EQ(table.RememberedFolder(2), two_ + "/sub");
  ASSERT_EQ(table.ChangeDrive(1), 0);  // already there: stays
  EXPECT_EQ(Here(), one_ + "/deep/er");
  ASSERT_EQ(table.ChangeDrive(2), 0);
  EXPECT_EQ(Here(), two_ + "/sub");
}

TEST_F(DriveMovesTest, FailuresChangeNothing) {
  DriveTable& table = DriveTable::Instance();
  ASSERT_EQ(table.ChangeDrive(1), 0);
  for (int number : {0, -1, 3, 99}) EXPECT_EQ(table.ChangeDrive(number), -1) << number;
  EXPECT_EQ(table.ChangeFolder("missing"), -1);
  EXPECT_EQ(table.ChangeFolder(""), -1);
  EXPECT_EQ(Here(), one_);
  ASSERT_EQ(table.ChangeFolder(two_ + "/sub"), 0);  // into the other drive
  EXPECT_EQ(table.RememberedFolder(2), two_ + "/sub");
  ASSERT_EQ(table.ChangeDrive(1), 0);
  ASSERT_EQ(rmdir((two_ + "/sub").c_str()), 0);
  EXPECT_EQ(table.ChangeDrive(2), -1);  // its folder is gone
  EXPECT_EQ(Here(), one_);
  EXPECT_EQ(table.RememberedFolder(1), one_);
}

// A folder entered through a link of another user (who does not own the
// folder it leads to) stays marked, however it is entered again, and so does
// every folder reached from it by a relative way; other folders are not.
TEST_F(DriveMovesTest, FolderReachedThroughAnotherUsersLinkStaysMarked) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  constexpr uid_t kOther = 65534;
  std::string real = tree_.MakeFolder("real/sub");
  real.resize(real.rfind('/'));
  std::string own = tree_.MakeFolder("own");
  ASSERT_EQ(symlink("../real", (own + "/theirs").c_str()), 0);
  ASSERT_EQ(symlink("../real", (own + "/mine").c_str()), 0);
  ASSERT_EQ(symlink("../own", (one_ + "/back").c_str()), 0);  // the running user's
  ASSERT_EQ(chown(own.c_str(), kOther, kOther), 0);
  ASSERT_EQ(lchown((own + "/theirs").c_str(), kOther, kOther), 0);
  const struct {
    std::string path;
    std::string reached;
    bool marked;
  } steps[] = {
      {one_ + "/back/mine", real, false},  // root's links only
      {own + "/theirs", real, true},
      {"sub", real + "/sub", true},  // onward from a marked folder
      {two_, two_, false},
      {real, real, true},  // entered again by its own path, as a job returns
      {"..", tree_.Root(), true},
      {one_ + "/back", own, false},
      {"theirs/sub", real + "/sub", true},
      {one_, one_, false},
  };
  DriveTable& table = DriveTable::Instance();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.path);
    ASSERT_EQ(table.ChangeFolder(step.path), 0);
    EXPECT_EQ(Here(), step.reached);
    EXPECT_EQ(table.CurrentFolderThroughForeignLink(), step.marked);
  }
}

TEST(DriveTableTest, TheRealTableHoldsTheRoot) {
  DriveTable::Instance().LoadSystemMounts();
  const std::vector<Drive>& drives = DriveTable::Instance().Drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].mountPoint, "/");
  for (const Drive& drive : drives) {
    EXPECT_NE(drive.mountPoint.rfind("/proc", 0), 0u) << drive.mountPoint;
    EXPECT_NE(drive.mountPoint, "/dev/pts");
  }
}

TEST(FullPathTest, FoldsWithoutResolvingLinks) {
  test::TempTree tree;
  tree.MakeFolder("base/real");
  ASSERT_EQ(symlink("real", tree.Path("base/link").c_str()), 0);
  test::ScopedChdir inside(tree.Path("base"));
  const std::string base = DriveTable::CurrentFolder();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.txt", base + "/a.txt"},
      {"./a//b/./c", base + "/a/b/c"},
      {"a/../b", base + "/b"},
      {"..", base.substr(0, base.rfind('/'))},
      {"link/../x", base + "/x"},  // ".." folds the text, not the link's target
      {"sub/", base + "/sub"},
      {"", base},
      {"/", "/"},
      {"//usr///lib/", "/usr/lib"},
      {"/../../etc", "/etc"},
      {"/a/b/../../..", "/"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(FullPath(name), expected) << name;
}

// Folders deeper than PATH_MAX: neither the current folder nor a full path is cut.
TEST(FullPathTest, LongPathsAreNeverCut) {
  test::TempTree tree;
  test::ScopedChdir back(tree.Root());
  const std::string part(200, 'd');
  const int depth = 30;
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
  }
  std::string here = DriveTable::CurrentFolder();
  EXPECT_EQ(here.size(), tree.Root().size() + depth * (part.size() + 1));
  EXPECT_EQ(here.substr(0, tree.Root().size()), tree.Root());
  EXPECT_EQ(FullPath("x"), here + "/x");
  // Clean up from the inside: the fixture's removal works on whole paths.
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(part.c_str()), 0);
  }
}

}  // namespace
}  // namespace talve
