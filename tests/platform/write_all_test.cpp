#include "platform/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "support/temp_tree.h"

namespace talve {
namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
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
  const std::string bytes = Pattern(1 << 20);
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    ssize_t got;
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0) received.append(chunk, got);
  });
  EXPECT_EQ(WriteAll(ends[1], bytes.data(), bytes.size()), 0);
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

}  // namespace
}  // namespace talve
