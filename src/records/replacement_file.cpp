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
#include "os/dir_file.h"
#include "os/fd_io.h"
#include "os/file_lock.h"

namespace quaymark {
namespace {

[[noreturn]] void ThrowFileError(int error) { throw Failure(FileErrorText(error)); }

// A directory that is not there is "Path not found", not a missing file.
[[noreturn]] void ThrowCreateError(int error) {
  if (error == ENOENT) throw Failure("Path not found");
  ThrowFileError(error);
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

// The unique ending mkostemp gives: six letters or digits.
constexpr std::size_t kUniqueEnding = 6;

// Whether `name` is a temporary file's name for the file `base`: `base`,
// kTemporaryInfix and a unique ending. No user names a backup so.
bool IsTemporaryName(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTemporaryInfix.size() + kUniqueEnding || !name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (!name.starts_with(kTemporaryInfix)) return false;
  for (const char ch : name.substr(kTemporaryInfix.size())) {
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
// left, and a left-over of the fixed name `legacy` when there is one.
void RemoveLeftOvers(const std::string& directory, const std::string& base, std::string_view legacy) {
  const char* const listed = directory.empty() ? "." : directory.c_str();
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(listed), ::closedir);
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    const bool leftover = (!legacy.empty() && name == legacy) || IsTemporaryName(name, base);
    if (leftover) RemoveIfLeftOver(directory + std::string(name));
  }
}

// Creates `pattern` with kTemporaryInfix and a unique ending, exclusively, mode 0600, and holds
// it; gives its descriptor and puts its name in `path`.
int CreateHeld(const std::string& pattern, std::string& path) {
  for (;;) {
    path = pattern + std::string(kTemporaryInfix) + "XXXXXX";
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

}  // namespace

std::string TargetBehindLinks(const std::string& path) {
  std::optional<std::string> behind = FileBehindLinks(path);
  if (!behind) ThrowFileError(errno);
  return std::move(*behind);
}

ReplacementFile::ReplacementFile(const std::string& target, std::string_view legacy_name)
    : target_(TargetBehindLinks(target)), directory_(DirectoryOf(target_)) {
  // A file another user planted gives the new one neither its mode (0666,
  // say) nor its owner: the new file is this user's, as if new.
  struct stat status {};
  if (::stat(target_.c_str(), &status) == 0 && TrustedOwner(target_, status)) {
    mode_ = status.st_mode & 07777;
    owner_ = status.st_uid;
    group_ = status.st_gid;
  }
  const std::string base = NameOf(target_);
  RemoveLeftOvers(directory_, base, legacy_name);
  fd_ = CreateHeld(directory_ + base, path_);
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_) ::unlink(path_.c_str());
}

void ReplacementFile::WriteAt(std::int64_t offset, std::string_view bytes) {
  if (!WriteAllAt(fd_, bytes, offset)) ThrowFileError(errno);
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
