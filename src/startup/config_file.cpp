#include "startup/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "console/failure.h"
#include "os/dir_file.h"
#include "os/fd_io.h"
#include "startup/startup.h"

namespace quaymark {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

ConfigFile::ConfigFile(int fd, std::function<void()> poll, std::chrono::milliseconds poll_every)
    : fd_(fd),
      poll_(std::move(poll)),
      poll_every_(poll_every),
      next_poll_(std::chrono::steady_clock::now() + poll_every),
      // Not filled first: the pages a short file never reaches are never
      // touched, which spares the start a page fault for each.
      buffer_(new char[kBlockBytes]) {}

ConfigFile::ConfigFile(ConfigFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      poll_(std::move(other.poll_)),
      poll_every_(other.poll_every_),
      next_poll_(other.next_poll_),
      buffer_(std::move(other.buffer_)),
      at_(other.at_),
      end_(other.end_) {}

ConfigFile::~ConfigFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string_view ConfigFile::Peek() {
  if (at_ == end_) {
    if (poll_ && std::chrono::steady_clock::now() >= next_poll_) {
      poll_();
      next_poll_ = std::chrono::steady_clock::now() + poll_every_;
    }
    const ssize_t got = ReadSome(fd_, buffer_.get(), kBlockBytes);
    if (got < 0) throw Failure(FileErrorText(errno));
    at_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  return {buffer_.get() + at_, end_ - at_};
}

ConfigFile OpenConfigFile(Console& console, const std::string& path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
  const int fd = OpenBehindLinks(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    // Only a file that is not there is missing. One that is there but
    // cannot be opened (no descriptor left, no permission, a planted link)
    // is reported as what it is, or the user would be sent to write anew
    // a file they have. open() takes a descriptor before it looks at the
    // path, so what is there is asked of stat(), which needs none.
    const int error = errno;
    struct stat there {};
    const bool looked = ::stat(path.c_str(), &there) == 0;
    if (error == ENOENT || error == ENOTDIR || (!looked && (errno == ENOENT || errno == ENOTDIR)) ||
        (looked && !S_ISREG(there.st_mode))) {
      MissingConfigExit(console);
    }
    throw Failure(FileErrorText(error));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    MissingConfigExit(console);
  }
  return ConfigFile(fd, [&console] { console.keys.CheckSignals(); });
}

}  // namespace quaymark
