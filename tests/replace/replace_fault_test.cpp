// The replace against a hostile file system: a full disk, a size limit, files
// changed between search and replace, folders and files that refuse writing,
// attributes that must survive, links.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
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
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "replace_fixture.h"
#include "safe_rewrite.h"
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
  EXPECT_EQ(shown[1], WriteOpenMessage("big.txt", kDiskFull));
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
        EXPECT_EQ(shown[1], WriteOpenMessage("a.txt", kFileTooLarge));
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
  const char* reason;
};

// Files the user may not write, and folders that refuse the temporary file or
// the rename, are skipped with the write-open message and left as they were.
TEST(ReplaceFaultTest, UnwritableFileOrFolderIsSkipped) {
  const RefusalCase cases[] = {
      {"read-only file", 0755, 0444, kNobody, kNobody, kFileNotWritable},
      {"folder that refuses new files", 0555, 0644, kNobody, kNobody, kFolderNotWritable},
      // The sticky bit keeps others' files from being renamed over.
      {"sticky folder, file of another user", 01777, 0666, 0, 0, kStickyFolder},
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
          EXPECT_EQ(shown[1], WriteOpenMessage("a.txt", c.reason));
        },
        ChildUser::Unprivileged);
    EXPECT_TRUE(passed);
    EXPECT_EQ(ReadAll(path), "foo\n");
    EXPECT_TRUE(TempLeftovers(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(tree.Path("d/a.bak")));
  }
}

struct RootRefusalCase {
  const char* label;
  // Makes the refusal on the file or its folder; returns false when this
  // machine cannot, and leaves in `undo` what takes it back.
  std::function<bool(const std::string& folder, const std::string& file,
                     std::function<void()>& undo)>
      refuse;
  const char* reason;
};

// An immutable file, a file in an immutable folder, a read-only mount: even
// root is refused, and told why.
TEST(ReplaceFaultTest, ImmutableFileOrFolderIsSkipped) {
  if (geteuid() != 0) GTEST_SKIP() << "setting the immutable flag needs root";
  auto immutable = [](bool onFolder) {
    return [onFolder](const std::string& folder, const std::string& file,
                      std::function<void()>& undo) {
      std::string flagged = onFolder ? folder : file;
      undo = [flagged] { SetInodeFlag(flagged, FS_IMMUTABLE_FL, false); };
      return SetInodeFlag(flagged, FS_IMMUTABLE_FL, true);
    };
  };
  const RootRefusalCase cases[] = {
      {"immutable file", immutable(false), kFileLocked},
      {"immutable folder", immutable(true), kFolderLocked},
      {"read-only mount",
       [](const std::string& folder, const std::string&, std::function<void()>& undo) {
         if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
         undo = [folder] { umount2(folder.c_str(), MNT_DETACH); };
         return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                      nullptr) == 0;
       },
       kReadOnlyFileSystem},
  };
  for (const RootRefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    std::string folder = tree.MakeFolder("d");
    std::string path = tree.Write("d/a.txt", "foo\n");
    std::function<void()> undo;
    bool refused = c.refuse(folder, path, undo);
    ReplaceSetup setup;
    setup.Search({path}, "foo", "bar");
    if (refused) setup.Replace(true);
    if (undo) undo();
    if (!refused) {
      std::cout << "skipped: " << c.label << " cannot be made here\n";
      continue;
    }
    std::vector<std::string> shown = setup.MessageTexts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], WriteOpenMessage("a.txt", c.reason));
    EXPECT_EQ(ReadAll(path), "foo\n");
    EXPECT_TRUE(TempLeftovers(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(tree.Path("d/a.bak")));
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

struct LinkCase {
  const char* label;
  const char* found;  // the path the search found, in the tree
  uid_t linkOwner;    // of the links d/x.txt (to real/t.txt) and d/dl (to real)
  uid_t realOwner;    // of the folder real and of real/t.txt
  bool rewritten;
  mode_t folderMode = 0755;  // of d, which belongs to the other user
};

// A symbolic link that another user planted, to the file or to a folder on its
// way, is never written through: the file is skipped and the message says why.
// A link of the running user, or of the owner of what it leads to, is followed.
TEST(ReplaceFaultTest, AnotherUsersSymbolicLinkIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  const LinkCase cases[] = {
      {"another user's link to root's file", "d/x.txt", kNobody, 0, false},
      {"another user's link to root's folder", "d/dl/t.txt", kNobody, 0, false},
      {"another user's link to that user's file", "d/x.txt", kNobody, kNobody, true},
      {"another user's link to that user's folder", "d/dl/t.txt", kNobody, kNobody, true},
      {"root's link to another user's file", "d/x.txt", 0, kNobody, true},
      {"root's link to another user's folder", "d/dl/t.txt", 0, kNobody, true},
      // Where the kernel itself follows no link of a user but the folder's owner.
      {"link to that user's file in a sticky world-writable folder of root", "d/x.txt", kNobody,
       kNobody, false, 01777},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    std::string target = tree.Write("real/t.txt", "foo\n");
    std::string folder = tree.MakeFolder("d");
    ASSERT_EQ(symlink("../real/t.txt", tree.Path("d/x.txt").c_str()), 0);
    ASSERT_EQ(symlink("../real", tree.Path("d/dl").c_str()), 0);
    const uid_t folderOwner = c.folderMode & S_ISVTX ? 0 : kNobody;
    ASSERT_EQ(chown(folder.c_str(), folderOwner, folderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    for (const char* link : {"d/x.txt", "d/dl"}) {
      ASSERT_EQ(lchown(tree.Path(link).c_str(), c.linkOwner, c.linkOwner), 0);
    }
    ASSERT_EQ(chown(tree.Path("real").c_str(), c.realOwner, c.realOwner), 0);
    ASSERT_EQ(chown(target.c_str(), c.realOwner, c.realOwner), 0);
    ReplaceSetup setup;
    setup.Search({tree.Path(c.found)}, "foo", "bar");
    setup.Replace(true);
    std::vector<std::string> shown = setup.MessageTexts();
    EXPECT_EQ(ReadAll(target), c.rewritten ? "bar\n" : "foo\n");
    EXPECT_EQ(std::filesystem::exists(tree.Path("real/t.bak")), c.rewritten);
    if (c.rewritten) {
      EXPECT_EQ(shown.size(), 1u);  // the question only
    } else {
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(shown[1],
                WriteOpenMessage(std::filesystem::path(c.found).filename().string(), kForeignLink));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("d/x.txt")));
    EXPECT_TRUE(TempLeftovers(tree.Path("real")).empty());
  }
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
  EXPECT_EQ(shown[1], WriteOpenMessage("a.txt", kHardLinked));
  EXPECT_EQ(ReadAll(path), "foo\n");
  EXPECT_EQ(ReadAll(tree.Path("other-name")), "foo\n");
  EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
}

// What a crashed replace left in a folder goes even when the file the next
// replace finds there is refused.
TEST(ReplaceFaultTest, LeftoversGoAlsoBesideARefusedFile) {
  TempTree tree;
  std::string path = tree.Write("d/a.txt", "foo\n");
  ASSERT_EQ(link(path.c_str(), tree.Path("d/other-name").c_str()), 0);
  int folder = open(tree.Path("d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TempFile left;  // named, then no longer held: as a kill leaves it
  ASSERT_EQ(left.Create(folder), 0);
  ASSERT_EQ(left.GiveTemporaryName(), 0);
  ASSERT_EQ(left.Close(), 0);
  close(folder);
  ASSERT_EQ(TempLeftovers(tree.Path("d")).size(), 1u);
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  setup.Replace();
  std::vector<std::string> shown = setup.MessageTexts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], WriteOpenMessage("a.txt", kHardLinked));
  EXPECT_TRUE(TempLeftovers(tree.Path("d")).empty());
}

// A symbolic link and its target both found are one file: it is rewritten
// once, with the lines of both, and neither entry reports anything.
TEST(ReplaceFaultTest, SymbolicLinkAndItsTargetAreRewrittenOnce) {
  for (bool linkFirst : {true, false}) {
    SCOPED_TRACE(linkFirst ? "link listed first" : "target listed first");
    TempTree tree;
    std::string target = tree.Write("d/t.txt", "foo 1\nx\nfoo 3\n");
    std::string link = tree.Path("d/link.txt");
    ASSERT_EQ(symlink("t.txt", link.c_str()), 0);
    ReplaceSetup setup;
    setup.Search(
        linkFirst ? std::vector<std::string>{link, target} : std::vector<std::string>{target, link},
        "foo", "bar");
    ASSERT_EQ(setup.dialog.results.size(), 4u);
    // Each entry keeps one line out: the union is still rewritten.
    setup.DeleteResult(3);
    setup.DeleteResult(0);
    setup.Replace(true);
    EXPECT_EQ(setup.MessageTexts().size(), 1u);  // the question only
    EXPECT_EQ(ReadAll(target), "bar 1\nx\nbar 3\n");
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), "t.txt");
    EXPECT_EQ(ReadAll(tree.Path("d/t.bak")), "foo 1\nx\nfoo 3\n");
    EXPECT_EQ(setup.dialog.statusText[1], "置換数(2):置換ファイル数(1)");
    EXPECT_TRUE(TempLeftovers(tree.Path("d")).empty());
  }
}

// A replace stopped between the backup's hard link and the rename leaves the
// file and its backup as two names of one inode: the next replace takes the
// backup for what it is, whether or not it keeps a backup itself.
TEST(ReplaceFaultTest, BackupNameLinkedToTheFileIsNoForeignHardLink) {
  for (bool backup : {true, false}) {
    SCOPED_TRACE(backup ? "with backup" : "without backup");
    TempTree tree;
    std::string path = tree.Write("d/a.txt", "foo\n");
    ASSERT_EQ(link(path.c_str(), tree.Path("d/a.bak").c_str()), 0);
    ReplaceSetup setup;
    setup.Search({path}, "foo", "bar");
    setup.Replace(backup);
    EXPECT_EQ(setup.MessageTexts().size(), 1u);
    EXPECT_EQ(ReadAll(path), "bar\n");
    EXPECT_EQ(ReadAll(tree.Path("d/a.bak")), "foo\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 1u);
  }
}

// Folders nested below `root` until the path is longer than `length` bytes,
// made step by step with relative names as a user's mkdir -p would.
std::string MakeDeepFolder(const std::string& root, std::size_t length, const std::string& name) {
  ScopedChdir inside(root);
  std::string path = root;
  while (path.size() <= length) {
    if (mkdir(name.c_str(), 0755) != 0 || chdir(name.c_str()) != 0) return "";
    path += "/" + name;
  }
  return path;
}

void RemoveDeepFolder(const std::string& root, const std::string& name) {
  ScopedChdir inside(root);
  int levels = 0;
  while (chdir(name.c_str()) == 0) ++levels;
  for (const char* file : {"a.txt", "a.bak"}) unlink(file);
  for (; levels > 0; --levels) {
    if (chdir("..") != 0) return;
    rmdir(name.c_str());
  }
}

std::string ReadLong(const std::string& path) {
  std::string bytes;
  int fd = OpenPath(path, O_RDONLY | O_CLOEXEC);
  char block[4096];
  ssize_t got;
  while (fd >= 0 && (got = read(fd, block, sizeof block)) > 0) {
    bytes.append(block, static_cast<std::size_t>(got));
  }
  if (fd >= 0) close(fd);
  return bytes;
}

// A file whose path is longer than the kernel takes in one call is reached
// through its folder's descriptor, as the walk found it.
TEST(ReplaceFaultTest, PathLongerThanThePathLimitIsReplaced) {
  TempTree tree;
  const std::string name(200, 'f');
  std::string folder = MakeDeepFolder(tree.Root(), 5000, name);
  ASSERT_FALSE(folder.empty());
  std::string path = folder + "/a.txt";
  int fd = OpenPath(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "foo\nx\n", 6), 6);
  close(fd);
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  ASSERT_EQ(setup.dialog.results.size(), 1u);
  setup.Replace(true);
  EXPECT_EQ(setup.MessageTexts().size(), 1u);
  EXPECT_EQ(ReadLong(path), "bar\nx\n");
  EXPECT_EQ(ReadLong(folder + "/a.bak"), "foo\nx\n");
  EXPECT_EQ(setup.dialog.statusText[1], "置換数(1):置換ファイル数(1)");
  RemoveDeepFolder(tree.Root(), name);
}

struct OwnerCase {
  const char* label;
  uid_t fileOwner;
  gid_t fileGroup;
  mode_t mode;
  const char* reason;  // nullptr: replaced, owner, group and mode kept
};

// Run as the unprivileged user 65534 in group 65534 alone: a file of another
// owner, or of a group the user is not in, is refused with the reason, never
// handed to the user; a file of the user's own keeps its set-group-id bit.
TEST(ReplaceFaultTest, OwnerGroupAndModeAreKeptOrTheFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners need root to make";
  const OwnerCase cases[] = {
      {"another user's file", 0, kNobody, 0666, kOwnerNotKept},
      {"a group the user is not in", kNobody, 0, 02664, kGroupNotKept},
      {"the user's own file and group", kNobody, kNobody, 02754, nullptr},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    std::string folder = tree.MakeFolder("d");
    std::string path = tree.Write("d/a.txt", "foo\n");
    ChownTree(tree.Root(), kNobody);
    ASSERT_EQ(chown(path.c_str(), c.fileOwner, c.fileGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    bool passed = PassesInChild(
        [&] {
          ReplaceSetup setup;
          setup.Search({path}, "foo", "bar");
          setup.Replace();
          std::vector<std::string> shown = setup.MessageTexts();
          ASSERT_EQ(shown.size(), c.reason ? 2u : 1u);
          if (c.reason) {
            EXPECT_EQ(shown[1], WriteOpenMessage("a.txt", c.reason));
          }
        },
        ChildUser::Unprivileged);
    EXPECT_TRUE(passed);
    EXPECT_EQ(ReadAll(path), c.reason ? "foo\n" : "bar\n");
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_TRUE(TempLeftovers(folder).empty());
  }
}

// Inode flags that say how a file is kept (nodump, noatime) come along.
TEST(ReplaceFaultTest, InodeFlagsAreCarriedOver) {
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  const long flags = FS_NODUMP_FL | FS_NOATIME_FL;
  if (!SetInodeFlag(path, flags, true)) GTEST_SKIP() << "no inode flags here";
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  setup.Replace();
  ASSERT_EQ(ReadAll(path), "bar\n");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int now = 0;
  EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &now), 0);
  close(fd);
  EXPECT_EQ(now & flags, flags);
}

// Another program opens the file to write after the replace has checked it,
// and writes only once the replace would have renamed: the lease shows the
// open, the file is skipped as changed, and what that program writes lands in
// the file, not in an old text that a rename has put aside.
TEST(ReplaceFaultTest, WriteByAnotherProgramBeforeTheRenameIsNotLost) {
  for (RewriteStage stage : {RewriteStage::kTemporaryCreated, RewriteStage::kTemporaryNamed,
                             RewriteStage::kLastLookPassed}) {
    SCOPED_TRACE(static_cast<int>(stage));
    TempTree tree;
    std::string path = tree.Write("a.txt", "foo\n");
    ReplaceSetup setup;
    setup.Search({path}, "foo", "bar");
    int writer = -1;
    bool waiting = false;  // the other program's open waits for the lease
    SetRewriteStageHook([&](RewriteStage reached) {
      if (reached != stage) return;
      // Without waiting: a program that blocks would wait for us until the
      // kernel's lease break time runs out.
      writer = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
      waiting = writer < 0 && errno == EWOULDBLOCK;
    });
    setup.Replace(true);
    SetRewriteStageHook({});
    if (waiting) writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(write(writer, "more\n", 5), 5);
    close(writer);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(ReadAll(path), "foo\nmore\n");
    std::vector<std::string> shown = setup.MessageTexts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], ChangedMessage("a.txt"));
    EXPECT_FALSE(std::filesystem::exists(tree.Path("a.bak")));
    EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
  }
}

struct MeanwhileCase {
  const char* label;
  std::function<void(const std::string& path)> act;
  const char* after;  // nullptr: the file is gone
};

// Another program saves the file by a rename of its own, or removes it, in the
// instant after the replace's last look: what it did stands, the file is
// skipped as changed, nothing is left behind, and the next file is rewritten.
TEST(ReplaceFaultTest, SaveByRenameRightBeforeTheRenameIsNotLost) {
  const MeanwhileCase cases[] = {
      {"saved by rename",
       [](const std::string& path) {
         std::ofstream(path + ".new") << "edited\n";
         ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
       },
       "edited\n"},
      {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }, nullptr},
  };
  for (const MeanwhileCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    std::string a = tree.Write("a.txt", "foo\n");
    std::string b = tree.Write("b.txt", "foo\n");
    ReplaceSetup setup;
    setup.Search({a, b}, "foo", "bar");
    bool acted = false;
    SetRewriteStageHook([&](RewriteStage reached) {
      if (reached != RewriteStage::kLastLookPassed || acted) return;
      acted = true;
      c.act(a);
    });
    setup.Replace(true);
    SetRewriteStageHook({});
    EXPECT_TRUE(acted);
    if (c.after) {
      EXPECT_EQ(ReadAll(a), c.after);
    } else {
      EXPECT_FALSE(std::filesystem::exists(a));
    }
    EXPECT_EQ(ReadAll(b), "bar\n");
    std::vector<std::string> shown = setup.MessageTexts();
    EXPECT_EQ(shown.size() == 2 ? shown[1] : std::string(), ChangedMessage("a.txt"));
    EXPECT_EQ(setup.dialog.statusText[1], "置換数(1):置換ファイル数(1)");
    EXPECT_FALSE(std::filesystem::exists(tree.Path("a.bak")));
    EXPECT_TRUE(TempLeftovers(tree.Root()).empty());
  }
}

// A file that another program holds open for writing is left to it.
TEST(ReplaceFaultTest, FileHeldOpenForWritingIsSkipped) {
  TempTree tree;
  std::string path = tree.Write("a.txt", "foo\n");
  ReplaceSetup setup;
  setup.Search({path}, "foo", "bar");
  int writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  setup.Replace();
  close(writer);
  std::vector<std::string> shown = setup.MessageTexts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], WriteOpenMessage("a.txt", kOpenForWriting));
  EXPECT_EQ(ReadAll(path), "foo\n");
}

}  // namespace
}  // namespace talve::test
