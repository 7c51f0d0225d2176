#include "transfer/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "os/file_lock.h"
#include "records/replacement_file.h"

namespace quaymark {

namespace {

// Another program's lock is waited for this long at most: it holds the
// file for one line or one rewrite, so a lock kept longer is not given
// back soon, and the transfer goes on without the file. A signal that
// comes meanwhile waits for the next key wait, at most this long.
constexpr std::chrono::seconds kLockedFileWait{2};

// The owner of the directory that holds the file open as `fd`, or nothing
// when it cannot be told.
std::optional<uid_t> DirectoryOwner(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  struct stat directory {};
  if (::stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &directory) != 0) return std::nullopt;
  return directory.st_uid;
}

// Whether `fd` is a regular file this user or its directory's owner owns,
// and still the file `path` names, which another program may have put a
// new file in the place of while this one waited for the lock.
bool Acceptable(int fd, const std::string& path) {
  struct stat held {};
  if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return false;
  if (held.st_uid != ::geteuid() && DirectoryOwner(fd) != held.st_uid) return false;
  const int again = OpenBehindLinks(path, O_RDONLY | O_NONBLOCK);
  if (again < 0) return false;
  struct stat named {};
  const bool same = ::fstat(again, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  ::close(again);
  return same;
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset, bool append) {
  while (!bytes.empty()) {
    const ssize_t put =
        append ? ::write(fd, bytes.data(), bytes.size()) : ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
    offset += put;
  }
  return true;
}

}  // namespace

LockedFile::LockedFile(const std::string& path, Use use) {
  if (path.find('\0') != std::string::npos) return;
  // Without waiting: a FIFO in the file's place must not hold the program.
  const int flags = use == Use::kRead ? O_RDONLY | O_NONBLOCK : O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK;
  const int fd = OpenBehindLinks(path, flags, 0600);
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
  if (WriteAllAt(fd_, bytes, before.st_size, true)) return true;
  // A line in part would have the next one glued to it.
  [[maybe_unused]] const int cut = ::ftruncate(fd_, before.st_size);
  return false;
}

std::optional<std::string> LockedFile::Tail(std::size_t limit) {
  struct stat status {};
  if (!Held() || ::fstat(fd_, &status) != 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(status.st_size);
  std::string bytes(std::min(size, limit), '\0');
  off_t offset = static_cast<off_t>(size - bytes.size());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

bool LockedFile::Rewrite(std::string_view bytes) {
  if (!Held()) return false;
  // An appending descriptor writes at the end whatever the offset says.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_APPEND) != 0) return false;
  const bool written = WriteAllAt(fd_, bytes, 0, false) && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) == 0;
  ::fcntl(fd_, F_SETFL, flags);
  return written;
}

}  // namespace quaymark
