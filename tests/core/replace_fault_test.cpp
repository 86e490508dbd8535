// The replace against a hostile file system: a full disk, a size limit, files
// changed between search and replace, folders and files that refuse writing,
// attributes that must survive, links.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "replace_fixture.h"
#include "support/child_process.h"

namespace talve::test {
namespace {

std::string Lines(int count, const std::string& text) {
  std::string bytes;
  for (int n = 0; n < count; ++n) bytes += text;
  return bytes;
}

bool SetInodeFlag(const std::string& path, long flag, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  long flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// A full disk while the temporary copy is written: that file is left exactly
// as it was, its temporary file is gone, the user is told, and the next file
// (which fits) is still rewritten.
TEST(ReplaceFaultTest, FullDiskLeavesTheFileAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempTree tree;
  std::string disk = tree.MakeFolder("disk");
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  std::string big = Lines(8000, "a foo line of the big file\n");  // about 216 KiB
  std::string bigPath = tree.Write("disk/big.txt", big);
  std::string smallPath = tree.Write("disk/small.txt", "foo\n");
  struct statvfs space;
  ASSERT_EQ(statvfs(disk.c_str(), &space), 0);
  std::size_t room = space.f_bavail * space.f_frsize;
  ASSERT_GT(room, 100u * 1024);
  tree.Write("disk/filler", std::string(room - 64 * 1024, 'z'));

  ReplaceSetup setup;
  setup.Search({bigPath, smallPath}, "foo", "bar");
  setup.Replace(true);
  EXPECT_EQ(ReadAll(bigPath), big);
  EXPECT_EQ(ReadAll(smallPath), "bar\n");
  EXPECT_TRUE(TempLeftovers(disk).empty());
  std::vector<std::string> shown = setup.MessageTexts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], WriteOpenMessage("big.txt"));
  EXPECT_EQ(setup.dialog.statusText[1], "置換数(1):置換ファイル数(1)");
}

// A file-size limit makes the write fail (EFBIG) instead of killing the program.
TEST(ReplaceFaultTest, FileSizeLimitIsAnErrorNotAKill) {
  TempTree tree;
  std::string text = Lines(4000, "foo line\n");
  std::string path = tree.Write("a.txt", text);
  bool passed = PassesInChild(
      [&] {
        rlimit limit{16 * 1024, 16 * 1024};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        ReplaceSetup setup;
        setup.Search({path}, "foo", "bar");
        setup.Replace();
        std::vector<std::string> shown = setup.MessageTexts();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1], WriteOpenMessage("a.txt"));
      },
      ChildUser::Same);
  EXPECT_TRUE(passed);
  EXPECT_EQ(ReadAll(path), text);
  EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
}

struct ChangeCase {
  const char* label;
  std::function<void(TempTree&, const std::string&)> change;
  bool gone;
};

// Whatever happens to the file between search and replace, it is skipped with
// the changed-file (or not-found) message and keeps what the change left.
TEST(ReplaceFaultTest, FileChangedSinceTheSearchIsSkipped) {
  auto restoreTimes = [](const std::string& path, const struct stat& old) {
    timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  const ChangeCase cases[] = {
      {"deleted", [](TempTree&, const std::string& path) { unlink(path.c_str()); }, true},
      {"appended to",
       [](TempTree&, const std::string& path) {
         std::ofstream(path, std::ios::app) << "foo more\n";
       },
       false},
      {"renamed over with the same size and times",
       [&](TempTree& tree, const std::string& path) {
         struct stat old;
         ASSERT_EQ(stat(path.c_str(), &old), 0);
         std::string other = tree.Write("other", "foo 2\nfoo 3\n");
         restoreTimes(other, old);
         ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
       },
       false},
      {"rewritten in place at the same size, old write time restored",
       [&](TempTree&, const std::string& path) {
         struct stat old;
         ASSERT_EQ(stat(path.c_str(), &old), 0);
         // Let the status-change clock move on, however coarse it is.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         int fd = open(path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(pwrite(fd, "FOO", 3, 0), 3);
         close(fd);
         restoreTimes(path, old);
       },
       false},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    std::string path = tree.Write("a.txt", "foo 1\nfoo 2\n");
    ReplaceSetup setup;
    setup.Search({path}, "foo", "bar");
    c.change(tree, path);
    std::string left = c.gone ? "" : ReadAll(path);
    setup.Replace();
    std::vector<std::string> shown = setup.MessageTexts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], c.gone ? NotFoundMessage("a.txt") : ChangedMessage("a.txt"));
    if (!c.gone) {
      EXPECT_EQ(ReadAll(path), left);
    }
    EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
    EXPECT_EQ(setup.dialog.statusText[1], "置換数(0):置換ファイル数(0)");
  }
}

struct RefusalCase {
  const char* label;
  mode_t folderMode;
  mode_t fileMode;
  uid_t fileOwner;  // as root, the owners; everything else belongs to 65534
  uid_t folderOwner;
};

// Files the user may not write, and folders that refuse the temporary file or
// the rename, are skipped with the write-open message and left as they were.
TEST(ReplaceFaultTest, UnwritableFileOrFolderIsSkipped) {
  const RefusalCase cases[] = {
      {"read-only file", 0755, 0444, kNobody, kNobody},
      {"folder that refuses new files", 0555, 0644, kNobody, kNobody},
      // The sticky bit keeps others' files from being renamed over.
      {"sticky folder, file of another user", 01777, 0666, 0, 0},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (geteuid() != 0 && c.fileOwner == 0) continue;  // needs a file of another user
    TempTree tree;
    std::string folder = tree.MakeFolder("d");
    std::string path = tree.Write("d/a.txt", "foo\n");
    if (geteuid() == 0) {
      ChownTree(tree.Root(), kNobody);
      ASSERT_EQ(chown(path.c_str(), c.fileOwner, c.fileOwner), 0);
      ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    bool passed = PassesInChild(
        [&] {
          ReplaceSetup setup;
          setup.Search({path}, "foo", "bar");
          setup.Replace(true);
          std::vector<std::string> shown = setup.MessageTexts();
          ASSERT_EQ(shown.size(), 2u);
          EXPECT_EQ(shown[1], WriteOpenMessage("a.txt"));
        },
        ChildUser::Unprivileged);
    EXPECT_TRUE(passed);
    EXPECT_EQ(ReadAll(path), "foo\n");
    EXPECT_TRUE(TempLeftovers(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(tree.Path("d/a.bak")));
  }
}

// An immutable file, and a file in an immutable folder: even root is refused.
TEST(ReplaceFaultTest, ImmutableFileOrFolderIsSkipped) {
  if (geteuid() != 0) GTEST_SKIP() << "setting the immutable flag needs root";
  for (bool onFolder : {false, true}) {
    SCOPED_TRACE(onFolder ? "folder" : "file");
    TempTree tree;
    std::string folder = tree.MakeFolder("d");
    std::string path = tree.Write("d/a.txt", "foo\n");
    const std::string& flagged = onFolder ? folder : path;
    if (!SetInodeFlag(flagged, FS_IMMUTABLE_FL, true)) {
      GTEST_SKIP() << "the file system has no immutable flag";
    }
    ReplaceSetup setup;
    setup.Search({path}, "foo", "bar");
    setup.Replace();
    SetInodeFlag(flagged, FS_IMMUTABLE_FL, false);
    std::vector<std::string> shown = setup.MessageTexts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], WriteOpenMessage("a.txt"));
    EXPECT_EQ(ReadAll(path), "foo\n");
    EXPECT_TRUE(TempLeftovers(folder).empty());
  }
}

std::string Xattr(const std::string& path, const char* name) {
  char value[4096];
  ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(size));
}

// The rewritten file keeps its permission bits, owner and group (as root),
// extended attributes and access ACL.
TEST(ReplaceFaultTest, PermissionsOwnerAndExtendedAttributesAreKept) {
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  }
  if (setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  // An access ACL: the owner, one named user, the mask and the others.
  std::string acl = Bytes(
      "\x02\x00\x00\x00"
      "\x01\x00\x06\x00\xff\xff\xff\xff"
      "\x02\x00\x04\x00\x2a\x00\x00\x00"
      "\x04\x00\x04\x00\xff\xff\xff\xff"
      "\x10\x00\x04\x00\xff\xff\xff\xff"
      "\x20\x00\x00\x00\xff\xff\xff\xff");
  bool withAcl = setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::string aclBefore = Xattr(path, "system.posix_acl_access");

  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  setup.Replace();
  ASSERT_EQ(ReadAll(path), "bar\n");
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed into place
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Xattr(path, "user.note"), "kept");
  if (withAcl) {
    EXPECT_EQ(Xattr(path, "system.posix_acl_access"), aclBefore);
  }
}

// A symbolic link stays a link; its target is rewritten, its backup lies
// beside the target.
TEST(ReplaceFaultTest, SymbolicLinkStaysALink) {
  TempTree tree;
  std::string target = tree.Write("real/t.txt", "foo\n");
  std::string link = tree.Path("d/link.txt");
  tree.MakeFolder("d");
  ASSERT_EQ(symlink("../real/t.txt", link.c_str()), 0);
  ReplaceSetup setup;
  setup.Search({link}, "foo", "bar");
  setup.Replace(true);
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), "../real/t.txt");
  EXPECT_EQ(ReadAll(target), "bar\n");
  EXPECT_EQ(ReadAll(tree.Path("real/t.bak")), "foo\n");
  EXPECT_EQ(setup.dialog.statusText[1], "置換数(1):置換ファイル数(1)");
}

// A rename would split a file from its other names: such a file is skipped.
TEST(ReplaceFaultTest, FileWithMoreThanOneHardLinkIsSkipped) {
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ASSERT_EQ(link(path.c_str(), tree.Path("other-name").c_str()), 0);
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  setup.Replace();
  std::vector<std::string> shown = setup.MessageTexts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], WriteOpenMessage("a.txt"));
  EXPECT_EQ(ReadAll(path), "foo\n");
  EXPECT_EQ(ReadAll(tree.Path("other-name")), "foo\n");
  EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
}

}  // namespace
}  // namespace talve::test
