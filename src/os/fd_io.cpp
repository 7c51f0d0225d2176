/*
 * Builds whole transfers out of system calls that may move fewer bytes than asked. The two writers
 * drop from the front of their view what each call took, until it is empty; the two full readers
 * share ReadWhole and differ only in the call they pass it. ReadSome alone makes a single
 * transfer, so its count may be short.
 */
#include "os/fd_io.h"

#include <unistd.h>

namespace quaymark {

namespace {

// A write that took nothing without an error would loop for ever.
bool TookSome(ssize_t written) {
  if (written > 0) return true;
  // A return of 0 sets no errno, so without this the caller would report a stale one.
  if (written == 0) errno = EIO;
  return false;
}

// Reads by `part(into, left, got)` until `size` bytes came or the end.
template <typename ReadPart>
ssize_t ReadWhole(void* buffer, std::size_t size, ReadPart part) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t count = RetryOnInterrupt([&] { return part(static_cast<char*>(buffer) + got, size - got, got); });
    // Bytes of earlier rounds stay in the buffer, but their count is lost to the caller.
    if (count < 0) return -1;
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = RetryOnInterrupt([&] { return write(fd, bytes.data(), bytes.size()); });
    if (!TookSome(written)) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool WriteAllAt(int fd, std::string_view bytes, std::int64_t offset) {
  while (!bytes.empty()) {
    const ssize_t written =
        RetryOnInterrupt([&] { return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
    if (!TookSome(written)) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    // pwrite leaves the file position alone, so the offset must advance in step with the view.
    offset += written;
  }
  return true;
}

ssize_t ReadSome(int fd, void* buffer, std::size_t size) {
  return RetryOnInterrupt([&] { return read(fd, buffer, size); });
}

ssize_t ReadFull(int fd, void* buffer, std::size_t size) {
  return ReadWhole(buffer, size, [&](char* into, std::size_t left, std::size_t) { return read(fd, into, left); });
}

ssize_t ReadFullAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  // `got` moves the offset on: from 100, after a first part of 6 bytes, the next pread starts at
  // 106.
  return ReadWhole(buffer, size, [&](char* into, std::size_t left, std::size_t got) {
    return pread(fd, into, left, static_cast<off_t>(offset) + static_cast<off_t>(got));
  });
}

}  // namespace quaymark
