#include "os/dir_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/fd_io.h"

namespace quaymark {
namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

// The owner of the directory `path` is in, or nothing when it cannot be
// looked at.
std::optional<uid_t> DirectoryOwner(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  struct stat status {};
  if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0) return std::nullopt;
  return status.st_uid;
}

// The kernel's rule for links in a directory anyone may write to and only
// owners may delete from (as /tmp): such a link is followed only by its
// owner or when the directory's owner made it, so that a link planted
// there cannot lead a write elsewhere. Links are followed here by hand, so
// the rule is kept by hand too.
bool MayFollow(const std::string& link, const struct stat& link_status) {
  struct stat directory {};
  const std::string name = DirectoryOf(link);
  if (::stat(name.empty() ? "." : name.c_str(), &directory) != 0) return true;
  const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return !shared || link_status.st_uid == ::geteuid() || link_status.st_uid == directory.st_uid;
}

// FileBehindLinks without the Failure: the path, or nothing with `error`.
std::optional<std::string> PathBehindLinks(const std::string& path, int& error) {
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    if (!MayFollow(current, status)) {
      error = EACCES;
      return std::nullopt;
    }
    const auto text = LinkText(current, static_cast<std::size_t>(status.st_size));
    if (!text) return current;
    current = text->starts_with('/') ? *text : DirectoryOf(current) + *text;
  }
  error = ELOOP;
  return std::nullopt;
}

// Whether the open file `status`, reached as `path`, may be used: of a
// trusted owner, and of one name where that is asked.
bool Trusted(const struct stat& status, const std::string& path, Links links) {
  if (links == Links::kOnlyOne && S_ISREG(status.st_mode) && status.st_nlink > 1) return false;
  return TrustedOwner(path, status);
}

}  // namespace

std::optional<std::string> LinkText(const std::string& path, std::size_t size_hint) {
  std::string text(size_hint + 1, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);  // the link grew, or its size is not told
  }
}

// Root's files are trusted too: root may put any file anywhere, so
// refusing its files guards against no one, and would refuse a file the
// user made with sudo.
bool TrustedOwner(const std::string& path, const struct stat& status) {
  return status.st_uid == ::geteuid() || status.st_uid == 0 || DirectoryOwner(path) == status.st_uid;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<std::string> FileBehindLinks(const std::string& path) {
  int error = 0;
  std::optional<std::string> behind = PathBehindLinks(path, error);
  if (!behind) errno = error;
  return behind;
}

int OpenBehindLinks(const std::string& path, int flags, mode_t mode, Links links) {
  const std::optional<std::string> behind = FileBehindLinks(path);
  if (!behind) return -1;
  // A link put in the file's place since it was looked at is not followed.
  const int fd =
      RetryOnInterrupt([&] { return ::open(behind->c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode); });
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !Trusted(status, *behind, links)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t limit) {
  // Anyone may put a file where another program's files are: a device, a
  // FIFO or a link to one there is not opened.
  struct stat before {};
  if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat opened {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == before.st_ino &&
      opened.st_dev == before.st_dev) {
    std::string text(limit, '\0');
    const ssize_t got = ReadFull(fd, text.data(), text.size());
    if (got >= 0) {
      text.resize(static_cast<std::size_t>(got));
      bytes = std::move(text);
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace quaymark
