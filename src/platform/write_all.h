// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>

namespace talve {

// Writes all `size` bytes of `data` to `fd`, retrying after signals and short
// writes. Returns 0, or the errno of the failed write; a write that stores
// nothing counts as a full disk (ENOSPC), since it would never finish.
int WriteAll(int fd, const void* data, std::size_t size);

}  // namespace talve
