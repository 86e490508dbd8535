// The pieces under the replace's rewrite: opening paths of any length, the
// temporary files that have no name until complete, and the removal of those a
// crash left behind.
#include "safe_rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "file_readers.h"
#include "support/temp_tree.h"
#include "temp_file.h"

namespace talve::test {
namespace {

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_ino;
}

class FolderFd {
 public:
  explicit FolderFd(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~FolderFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

FindRecord RecordOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  FindRecord record;
  record.size = static_cast<std::uint64_t>(info.st_size);
  record.device = info.st_dev;
  record.inode = info.st_ino;
  record.writeTime = {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  record.changeTime = {info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
  return record;
}

TEST(OpenPathTest, OpensPathsLongerThanThePathLimit) {
  TempTree tree;
  const std::string name(250, 'p');
  std::string path = tree.Root();
  {
    ScopedChdir inside(tree.Root());
    while (path.size() < 3 * PATH_MAX) {
      ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
      ASSERT_EQ(chdir(name.c_str()), 0);
      path += "/" + name;
    }
  }
  for (const std::string& file : {path + "/a.txt", path + "//b.txt"}) {
    SCOPED_TRACE(file.substr(file.size() - 8));
    int fd = OpenPath(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << strerror(errno);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    fd = OpenPath(file, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(read(fd, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    close(fd);
  }
  EXPECT_EQ(OpenPath(path + "/missing", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  // Relative to the current folder, as open(2) is.
  ScopedChdir inside(tree.Root());
  int fd = OpenPath(path.substr(tree.Root().size() + 1) + "/a.txt", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  // The folders go again, deepest first.
  for (std::string folder = path; folder.size() > tree.Root().size();
       folder.resize(folder.rfind('/'))) {
    int parent = OpenPath(folder.substr(0, folder.rfind('/')), O_RDONLY | O_DIRECTORY);
    std::string leaf = folder.substr(folder.rfind('/') + 1);
    unlinkat(parent, (leaf + "/a.txt").c_str(), 0);
    unlinkat(parent, (leaf + "/b.txt").c_str(), 0);
    unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);
    close(parent);
  }
}

TEST(TempFileTest, HasNoNameUntilComplete) {
  TempTree tree;
  FolderFd folder(tree.Root());
  TempFile temp;
  ASSERT_EQ(temp.Create(folder.get()), 0);
  ASSERT_EQ(write(temp.Fd(), "new", 3), 3);
  EXPECT_TRUE(NamesIn(tree.Root()).empty());  // a kill now leaves nothing
  ASSERT_EQ(temp.GiveTemporaryName(), 0);
  std::set<std::string> names = NamesIn(tree.Root());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(IsRewriteTemporary(temp.Name(), InodeOf(tree.Path(temp.Name()))));
  temp.Discard();
  EXPECT_TRUE(NamesIn(tree.Root()).empty());
}

// The cleanup takes only files marked by their own inode that no one holds.
TEST(TempFileTest, CleanupRemovesOnlyUnheldLeftovers) {
  TempTree tree;
  FolderFd folder(tree.Root());
  TempFile held;
  ASSERT_EQ(held.Create(folder.get()), 0);
  ASSERT_EQ(held.GiveTemporaryName(), 0);
  std::string heldName = held.Name();
  TempFile left;  // a crashed replace's: named, then no longer held
  ASSERT_EQ(left.Create(folder.get()), 0);
  ASSERT_EQ(left.GiveTemporaryName(), 0);
  std::string leftName = left.Name();
  ASSERT_EQ(left.Close(), 0);
  TempFile backup;  // a backup copy kept under a fresh name
  ASSERT_EQ(backup.Create(folder.get()), 0);
  ASSERT_EQ(backup.LinkAsFresh(), 0);
  std::string backupName = backup.Name();
  ASSERT_EQ(backup.Close(), 0);
  // A user's file whose name looks alike, and one that carries the mark of
  // another inode.
  tree.Write("TALVE32abcdef", "mine");
  std::string borrowed = tree.Write("other", "mine too");
  std::string marked;
  {
    TempFile probe;  // its name is the mark of its own inode, not of "other"
    ASSERT_EQ(probe.Create(folder.get()), 0);
    ASSERT_EQ(probe.GiveTemporaryName(), 0);
    marked = probe.Name();
  }
  ASSERT_EQ(rename(borrowed.c_str(), tree.Path(marked).c_str()), 0);

  RemoveLeftoverTemporaries(folder.get());
  std::set<std::string> names = NamesIn(tree.Root());
  EXPECT_TRUE(names.count(heldName));
  EXPECT_FALSE(names.count(leftName));
  EXPECT_TRUE(names.count(backupName));
  EXPECT_TRUE(names.count("TALVE32abcdef"));
  EXPECT_TRUE(names.count(marked));
  EXPECT_EQ(names.size(), 4u);
}

// A replace never rewrites its own temporary file.
TEST(SafeRewriteTest, RefusesATemporaryFile) {
  TempTree tree;
  FolderFd folder(tree.Root());
  TempFile left;
  ASSERT_EQ(left.Create(folder.get()), 0);
  ASSERT_EQ(write(left.Fd(), "foo\n", 4), 4);
  ASSERT_EQ(left.GiveTemporaryName(), 0);
  std::string path = tree.Path(left.Name());
  ASSERT_EQ(left.Close(), 0);
  SafeRewrite rewrite;
  EXPECT_EQ(rewrite.Open(path, RecordOf(path), nullptr).cause, RewriteCause::kTemporaryFile);
}

std::string ReadFd(int fd) {
  std::string bytes(4096, '\0');
  ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// Records what it sees, and may act at the moment it is told.
class WatchingObserver : public RenameObserver {
 public:
  explicit WatchingObserver(std::string path) : path_(std::move(path)) {}
  void BeforeRename(const PendingRename& pending) override {
    ++told;
    newText = ReadFd(pending.newFd);
    oldText = ReadFd(pending.oldFd);
    underTheName = ReadAll(path_);
    oldInode = pending.oldStatus.st_ino;
    if (meanwhile) meanwhile();
  }
  void RenameAbandoned() override { ++abandoned; }

  int told = 0, abandoned = 0;
  std::string newText, oldText, underTheName;
  ino_t oldInode = 0;
  std::function<void()> meanwhile;

 private:
  std::string path_;
};

// The observer is told once the new text is complete, while the old file
// still stands under its name; a rename that then does not happen is told too.
TEST(SafeRewriteTest, ObserverIsToldJustBeforeTheRename) {
  for (bool editedMeanwhile : {false, true}) {
    SCOPED_TRACE(editedMeanwhile ? "file written meanwhile" : "rename goes ahead");
    TempTree tree;
    std::string path = tree.Write("a.txt", "old\n");
    ino_t inode = InodeOf(path);
    WatchingObserver observer(path);
    int writer = -1;
    // Without waiting: the open breaks the rewrite's lease, and a program
    // that blocked would wait until the kernel's lease break time ran out.
    if (editedMeanwhile) {
      observer.meanwhile = [&] { writer = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK); };
    }
    auto rewrite = std::make_unique<SafeRewrite>();
    ASSERT_TRUE(rewrite->Open(path, RecordOf(path), nullptr).Ok());
    ASSERT_TRUE(rewrite->CreateTemporary().Ok());
    ASSERT_TRUE(rewrite->Write("new\n", 4));
    rewrite->SetRenameObserver(&observer);
    RewriteResult result = rewrite->Commit(false);
    rewrite.reset();  // lets go of the file, so that the other program's open goes on
    if (editedMeanwhile) {
      if (writer < 0) writer = open(path.c_str(), O_WRONLY | O_APPEND);
      ASSERT_EQ(write(writer, "more\n", 5), 5);
      close(writer);
    }
    EXPECT_EQ(observer.told, 1);
    EXPECT_EQ(observer.newText, "new\n");
    EXPECT_EQ(observer.oldText, "old\n");
    EXPECT_EQ(observer.underTheName, "old\n");
    EXPECT_EQ(observer.oldInode, inode);
    EXPECT_EQ(observer.abandoned, editedMeanwhile ? 1 : 0);
    EXPECT_EQ(result.Ok(), !editedMeanwhile);
    EXPECT_EQ(ReadAll(path), editedMeanwhile ? "old\nmore\n" : "new\n");
  }
}

// Old bytes go back through the same rewrite: all of them, from the start,
// whatever the source descriptor's offset.
TEST(SafeRewriteTest, WriteFromPutsBackEveryByte) {
  TempTree tree;
  std::string old;
  for (int n = 0; n < 200000; ++n) old += static_cast<char>(n % 251);
  std::string source = tree.Write("kept", old);
  std::string path = tree.Write("a.txt", "new text");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  int fd = open(source.c_str(), O_RDONLY);
  ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
  SafeRewrite rewrite;
  ASSERT_TRUE(rewrite.Open(path, RecordOf(path), nullptr).Ok());
  ASSERT_TRUE(rewrite.CreateTemporary().Ok());
  ASSERT_TRUE(rewrite.WriteFrom(fd));
  ASSERT_TRUE(rewrite.Commit(false).Ok());
  close(fd);
  EXPECT_EQ(ReadAll(path), old);
  struct stat info {};
  stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace talve::test
