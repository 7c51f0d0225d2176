#include "transfer/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "os/dir_file.h"
#include "os/fd_io.h"
#include "os/file_lock.h"

namespace quaymark {

namespace {

// Another program's lock is waited for this long at most: it holds the
// file for one line or one rewrite, so a lock kept longer is not given
// back soon, and the transfer goes on without the file. A signal that
// comes meanwhile waits for the next key wait, at most this long.
constexpr std::chrono::seconds kLockedFileWait{2};

// The log and the history write into what they open, so a file linked in
// from elsewhere is refused.
int Open(const std::string& path, int flags) { return OpenBehindLinks(path, flags, 0600, Links::kOnlyOne); }

// Whether `fd` is a regular file and still the file `path` names, which
// another program may have put a new file in the place of while this one
// waited for the lock.
bool Acceptable(int fd, const std::string& path) {
  struct stat held {};
  if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return false;
  const int again = Open(path, O_RDONLY | O_NONBLOCK);
  if (again < 0) return false;
  struct stat named {};
  const bool same = ::fstat(again, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  ::close(again);
  return same;
}

}  // namespace

LockedFile::LockedFile(const std::string& path, Use use) {
  if (path.find('\0') != std::string::npos) return;
  // Without waiting: a FIFO in the file's place must not hold the program.
  const int flags = use == Use::kRead ? O_RDONLY | O_NONBLOCK : O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK;
  const int fd = Open(path, flags);
  if (fd < 0) return;
  const LockMode mode = use == Use::kRead ? LockMode::kShared : LockMode::kExclusive;
  if (WaitForLock(fd, mode, LockWaiting{{}, {}, kLockedFileWait}).Held() && Acceptable(fd, path)) {
    fd_ = fd;
  } else {
    ::close(fd);
  }
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LockedFile::Append(std::string_view bytes) {
  struct stat before {};
  if (!Held() || ::fstat(fd_, &before) != 0) return false;
  if (WriteAll(fd_, bytes)) return true;
  // A line in part would have the next one glued to it.
  [[maybe_unused]] const int cut = ::ftruncate(fd_, before.st_size);
  return false;
}

std::optional<std::string> LockedFile::Tail(std::size_t limit) {
  struct stat status {};
  if (!Held() || ::fstat(fd_, &status) != 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(status.st_size);
  std::string bytes(std::min(size, limit), '\0');
  const ssize_t got = ReadFullAt(fd_, bytes.data(), bytes.size(), static_cast<std::int64_t>(size - bytes.size()));
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

bool LockedFile::Rewrite(std::string_view bytes) {
  if (!Held()) return false;
  // An appending descriptor writes at the end whatever the offset says.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_APPEND) != 0) return false;
  const bool written = WriteAllAt(fd_, bytes, 0) && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) == 0;
  ::fcntl(fd_, F_SETFL, flags);
  return written;
}

}  // namespace quaymark
