#include "records/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "console/failure.h"
#include "os/file_lock.h"

namespace quaymark {
namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

[[noreturn]] void ThrowFileError(int error) { throw Failure(FileErrorText(error)); }

// A directory that is not there is "Path not found", not a missing file.
[[noreturn]] void ThrowCreateError(int error) {
  if (error == ENOENT) throw Failure("Path not found");
  ThrowFileError(error);
}

// The directory part of `path`, with its "/", or "" for a bare name.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The text of the link at `path`, or nothing when it is no longer a link.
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

// The mode a new file gets from open(2): 0666 less the umask. The program
// has one thread, so reading the umask by setting it is safe.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The last part of `path`.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The ending mkostemp gives a unique name: "." and six letters or digits.
constexpr std::size_t kUniqueEnding = 7;

bool IsUniqueEnding(std::string_view ending) {
  if (ending.size() != kUniqueEnding || ending[0] != '.') return false;
  for (const char ch : ending.substr(1)) {
    const bool letter_or_digit = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

// Holds `fd`, a temporary file being written, against the clean-up of
// another process (RemoveIfLeftOver): an advisory lock for as long as it is
// open. False when someone else holds it. A file system without locks holds
// nothing, and the clean-up, which cannot lock either, leaves its files be.
bool Hold(int fd) { return TryLock(fd, LockMode::kExclusive).outcome != LockOutcome::kGaveUp; }

// Removes the temporary file `path` when it is left over from a run that
// ended without cleaning up (killed, say): when no live process holds it.
// What is not a regular file loses only its name (a link, never what it
// points to); a directory stays.
void RemoveIfLeftOver(const std::string& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || S_ISDIR(named.st_mode)) return;
  if (!S_ISREG(named.st_mode)) {
    (void)::unlink(path.c_str());
    return;
  }
  // Read-only and without waiting: the file is only locked, never changed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && SameFile(opened, named) && TryLock(fd, LockMode::kExclusive).Held()) {
    struct stat again {};
    if (::lstat(path.c_str(), &again) == 0 && SameFile(again, opened)) (void)::unlink(path.c_str());
  }
  ::close(fd);
}

// Removes from `directory` the temporary files of `base` that earlier runs
// left: `base` followed by a unique ending, and with `exact` `base` itself.
void RemoveLeftOvers(const std::string& directory, const std::string& base, bool exact) {
  const char* const listed = directory.empty() ? "." : directory.c_str();
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(listed), ::closedir);
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    const bool leftover =
        (exact && name == base) || (name.size() == base.size() + kUniqueEnding && name.starts_with(base) &&
                                    IsUniqueEnding(name.substr(base.size())));
    if (leftover) RemoveIfLeftOver(directory + std::string(name));
  }
}

// Creates `pattern` with a unique ending, exclusively, mode 0600, and holds
// it; gives its descriptor and puts its name in `path`.
int CreateHeld(const std::string& pattern, std::string& path) {
  for (;;) {
    path = pattern + ".XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) ThrowCreateError(errno);
    // Another process's clean-up may have found it before it was held;
    // then the name is no longer this file's, and another is made.
    struct stat opened {
    }, named{};
    if (Hold(fd) && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named))
      return fd;
    ::close(fd);
  }
}

// Flushes the directory entry of a rename to disk. A directory that cannot
// be opened for it (no read permission) or a file system that cannot flush
// directories is left as it is; the rename itself is done.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int status = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (status != 0 && error != EINVAL && error != EROFS) ThrowFileError(error);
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

}  // namespace

std::string FileBehindLinks(const std::string& path) {
  int error = 0;
  const std::optional<std::string> behind = PathBehindLinks(path, error);
  if (!behind) ThrowFileError(error);
  return *behind;
}

int OpenBehindLinks(const std::string& path, int flags, mode_t mode) {
  int error = 0;
  const std::optional<std::string> behind = PathBehindLinks(path, error);
  if (!behind) {
    errno = error;
    return -1;
  }
  // A link put in the file's place since it was looked at is not followed.
  return ::open(behind->c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

ReplacementFile::ReplacementFile(const std::string& target, std::string_view temporary_name)
    : target_(FileBehindLinks(target)), directory_(DirectoryOf(target_)) {
  struct stat status {};
  if (::stat(target_.c_str(), &status) == 0) {
    mode_ = status.st_mode & 07777;
    owner_ = status.st_uid;
    group_ = status.st_gid;
  }
  const std::string base = temporary_name.empty() ? NameOf(target_) : std::string(temporary_name);
  RemoveLeftOvers(directory_, base, !temporary_name.empty());
  fd_ = CreateHeld(directory_ + base, path_);
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_) ::unlink(path_.c_str());
}

void ReplacementFile::WriteAt(std::int64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowFileError(errno);
    done += static_cast<std::size_t>(put);
  }
}

void ReplacementFile::SetSize(std::int64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) ThrowFileError(errno);
}

void ReplacementFile::Finish() {
  if (mode_) {
    // Only root may give a file away; anyone else keeps the new file.
    if (owner_ != ::geteuid() || group_ != ::getegid()) {
      [[maybe_unused]] const int given = ::fchown(fd_, owner_, group_);
    }
    if (::fchmod(fd_, *mode_) != 0) ThrowFileError(errno);
  } else if (::fchmod(fd_, NewFileMode()) != 0) {
    ThrowFileError(errno);
  }
  if (::fsync(fd_) != 0) ThrowFileError(errno);
}

void ReplacementFile::TakePlace() {
  if (std::rename(path_.c_str(), target_.c_str()) != 0) ThrowFileError(errno);
  placed_ = true;
  // Held until here, so that no clean-up takes it for a left-over; what
  // it holds is on the disk already.
  ::close(std::exchange(fd_, -1));
  SyncDirectory(directory_);
}

void ReplaceFileWhole(const std::string& path, const std::string& bytes) {
  ReplacementFile file(path);
  file.WriteAt(0, bytes);
  file.Finish();
  file.TakePlace();
}

}  // namespace quaymark
