/*
 * Checks the loops that move whole buffers through descriptors, where a single read or write may
 * handle less than asked. Patterned bytes go through files and pipes and are compared at the far
 * end, while /dev/full, folders and the wrong end of a pipe supply the failures. WriteAll, ReadAll
 * and CopyAll return 0 or an errno value; ReadUpTo returns a count, or -1 with errno set. The last
 * test covers the stamp that shows whether the file behind a name has changed.
 */
#include "write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "support/temp_tree.h"

namespace talve {
namespace {

// The bytes step by 7 and so would repeat every 256, but i / 251 shifts them: byte 0 is 0 and byte
// 256 is 1. A block that is lost, doubled or out of order therefore fails the comparison.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// A file of `bytes` in `tree`, open for reading.
int OpenFixture(const test::TempTree& tree, const std::string& bytes) {
  return open(tree.Write("in.bin", bytes).c_str(), O_RDONLY | O_CLOEXEC);
}

TEST(WriteAllTest, AFileGetsEveryByte) {
  test::TempTree tree;
  const std::string path = tree.Path("out.bin");
  const std::string bytes = Pattern(300000);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteAll(fd, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(WriteAll(fd, bytes.data(), 0), 0);
  close(fd);
  EXPECT_EQ(test::ReadAll(path), bytes);
}

// A pipe takes a few pages per write: the rest must follow, in order.
TEST(WriteAllTest, ShortWritesToAPipeAreContinued) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // 1 MiB is more than a Linux pipe holds by default, so without the reader thread WriteAll would
  // block for good.
  const std::string bytes = Pattern(1 << 20);
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    ssize_t got;
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0) received.append(chunk, got);
  });
  EXPECT_EQ(WriteAll(ends[1], bytes.data(), bytes.size()), 0);
  // The reader's loop ends only once the write end is closed; joining before that would hang.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
}

TEST(WriteAllTest, FailuresGiveTheirErrno) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    EXPECT_EQ(WriteAll(full, "abc", 3), ENOSPC);
    close(full);
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(WriteAll(ends[0], "abc", 3), EBADF);  // the read end
  close(ends[0]);
  close(ends[1]);
}

// Every byte from the offset on, in blocks no larger than asked, and the
// descriptor's own offset where it was.
TEST(ReadAllTest, HandsOverTheRestOfTheFileInBlocks) {
  test::TempTree tree;
  const std::string bytes = Pattern(300001);
  int fd = OpenFixture(tree, bytes);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
  // The offsets are the start, a place just inside the second 4096-byte block, the exact end and a
  // place past it. The last two give no bytes, and min keeps substr from throwing for 400000.
  for (std::uint64_t offset :
       {std::uint64_t{0}, std::uint64_t{4097}, std::uint64_t{300001}, std::uint64_t{400000}}) {
    std::string got;
    std::size_t largest = 0;
    auto take = [&](const char* data, std::size_t size) {
      got.append(data, size);
      largest = std::max(largest, size);
      return true;
    };
    EXPECT_EQ(ReadAll(fd, take, offset, 4096), 0) << offset;
    EXPECT_TRUE(got == bytes.substr(std::min<std::size_t>(offset, bytes.size()))) << offset;
    EXPECT_LE(largest, 4096u) << offset;
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5);
  close(fd);
}

TEST(ReadAllTest, StopsWhenTheTakerSaysSoAndGivesTheErrnoOfAFailedRead) {
  test::TempTree tree;
  int fd = OpenFixture(tree, Pattern(10000));
  ASSERT_GE(fd, 0);
  int blocks = 0;
  // The second block is still taken, but 2 < 2 is false and ends the reading. Stopping early is no
  // error, so ReadAll gives 0 although at least 8000 bytes were not handed over.
  auto twoBlocks = [&](const char*, std::size_t) { return ++blocks < 2; };
  EXPECT_EQ(ReadAll(fd, twoBlocks, 0, 1000), 0);
  EXPECT_EQ(blocks, 2);
  close(fd);
  int folder = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(ReadAll(folder, [](const char*, std::size_t) { return true; }), EISDIR);
  close(folder);
}

TEST(CopyAllTest, CopiesEveryByteOrGivesTheErrno) {
  test::TempTree tree;
  const std::string bytes = Pattern(200000);
  int from = OpenFixture(tree, bytes);
  ASSERT_GE(from, 0);
  const std::string path = tree.Path("out.bin");
  int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(to, 0);
  std::uint64_t copied = 0;
  EXPECT_EQ(CopyAll(from, to, copied), 0);
  EXPECT_EQ(copied, bytes.size());
  close(to);
  EXPECT_TRUE(test::ReadAll(path) == bytes);
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    EXPECT_EQ(CopyAll(from, full, copied), ENOSPC);
    // The variable still held 200000 from the first copy, so 0 shows that the call starts its
    // count afresh.
    EXPECT_EQ(copied, 0u);
    close(full);
  }
  close(from);
}

// A pipe hands its bytes over as they come: the reading goes on until the
// buffer is full or the writer is done.
TEST(ReadUpToTest, FillsTheBufferFromAPipeAndIsShortOnlyAtTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string bytes = Pattern(10000);
  std::thread writer([&] {
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {
      EXPECT_EQ(WriteAll(ends[1], bytes.data() + at, 1000), 0);
      std::this_thread::yield();
    }
    // Without this close the second ReadUpTo would wait for 2000 more bytes; with it the call ends
    // short at 4000.
    close(ends[1]);
  });
  std::string got(6000, '\0');
  EXPECT_EQ(ReadUpTo(ends[0], got.data(), got.size()), 6000);
  EXPECT_TRUE(got == bytes.substr(0, 6000));
  EXPECT_EQ(ReadUpTo(ends[0], got.data(), got.size()), 4000);
  EXPECT_TRUE(got.substr(0, 4000) == bytes.substr(6000));
  writer.join();
  close(ends[0]);
}

TEST(ReadUpToTest, ByPositionOrFromTheDescriptorsOwnOffset) {
  test::TempTree tree;
  const std::string bytes = Pattern(5000);
  int fd = OpenFixture(tree, bytes);
  ASSERT_GE(fd, 0);
  char block[3000];
  EXPECT_EQ(ReadUpTo(fd, block, sizeof block, 4000), 1000);
  EXPECT_TRUE(std::string(block, 1000) == bytes.substr(4000));
  // Reading by position left the offset at 0, so the next calls give 3000 bytes, the remaining
  // 2000 and then 0 at the end.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
  EXPECT_EQ(ReadUpTo(fd, block, sizeof block), 3000);
  EXPECT_EQ(ReadUpTo(fd, block, sizeof block), 2000);
  EXPECT_TRUE(std::string(block, 2000) == bytes.substr(3000));
  EXPECT_EQ(ReadUpTo(fd, block, sizeof block), 0);
  close(fd);
  int folder = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  errno = 0;
  EXPECT_EQ(ReadUpTo(folder, block, sizeof block), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(ReadUpTo(folder, block, sizeof block, 0), -1);
  close(folder);
}

// A stamp tells the same unchanged file from one written since (new write
// time) and from another file put under the name.
TEST(StampOfTest, ChangesWithTheFileBehindTheName) {
  test::TempTree tree;
  const std::string path = tree.Write("a.txt", "one");
  auto stampNow = [&path] {
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return StampOf(status);
  };
  const FileStamp first = stampNow();
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(first.size, 3u);
  EXPECT_EQ(stampNow(), first);
  // The access time stays as it is; the write time goes back a whole minute, so the difference
  // does not depend on how fine the file system's clock is.
  const timespec times[2] = {{0, UTIME_OMIT}, {first.mtimeSec - 60, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const FileStamp touched = stampNow();
  EXPECT_NE(touched, first);
  EXPECT_EQ(touched.mtimeNsec, 5);
  // Both files exist at once before the rename, so their inodes differ, and with three bytes each
  // the size alone could not tell them apart.
  const std::string other = tree.Write("b.txt", "two");
  ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
  const FileStamp replaced = stampNow();
  EXPECT_NE(replaced.inode, first.inode);
  EXPECT_EQ(replaced.size, 3u);
}

}  // namespace
}  // namespace talve
