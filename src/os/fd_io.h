// Reads and writes of a descriptor that a signal does not cut short: every
// call here retries after EINTR, and the whole forms go on after a short
// count, so no room of the program writes its own loop.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quaymark {

// `call()` again for as long as it fails with EINTR; its last result.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// `call()` again for as long as it returns -EINTR, as libraries that give
// their errors as negative numbers do (ALSA); its last result.
template <typename Call>
auto RetryOnInterruptCode(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -EINTR) return result;
  }
}

// Writes all of `bytes` to `fd`. False, with errno set, when a write fails
// or takes nothing (then errno is EIO where the call left it 0).
bool WriteAll(int fd, std::string_view bytes);

// Writes all of `bytes` at `offset` of `fd` with pwrite(2), as WriteAll.
bool WriteAllAt(int fd, std::string_view bytes, std::int64_t offset);

// read(2) of at most `size` bytes: the count, 0 at the end, -1 with errno.
ssize_t ReadSome(int fd, void* buffer, std::size_t size);

// Reads until `size` bytes came or the end: the count, or -1 with errno
// when a read fails before the end.
ssize_t ReadFull(int fd, void* buffer, std::size_t size);

// Reads with pread(2) from `offset` as ReadFull does; the file position
// stays.
ssize_t ReadFullAt(int fd, void* buffer, std::size_t size, std::int64_t offset);

}  // namespace quaymark
