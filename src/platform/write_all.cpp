#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace talve {

int WriteAll(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t put = write(fd, next, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    next += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace talve
