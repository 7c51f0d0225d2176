/*
 * Answers the port check's questions through system calls and library lookups. Each method stands
 * alone, so they may be called in any order, and a failed lookup comes back as an empty optional,
 * false or, for a group, its number.
 */
#include "ports/linux_port_system.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "os/dir_file.h"

namespace quaymark {

namespace {

constexpr std::size_t kSmallFileBytes = 4096;

}  // namespace

std::optional<DeviceStatus> LinuxPortSystem::Status(const std::string& path, int& error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // Set only on failure, so the caller may read it only when nothing is returned.
    error = errno;
    return std::nullopt;
  }
  const bool device = S_ISCHR(status.st_mode);
  // The mask drops the file type bits: 020660 becomes 0660.
  return DeviceStatus{device,        device ? status.st_rdev : 0, status.st_dev, status.st_ino, status.st_uid,
                      status.st_gid, status.st_mode & 07777};
}

bool LinuxPortSystem::MayReadAndWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

std::string LinuxPortSystem::GroupName(gid_t gid) {
  std::vector<char> buffer(1024);
  for (;;) {
    struct group entry {};
    struct group* found = nullptr;
    const int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit: the buffer doubles from 1024 bytes up to 1 MiB, where
    // the number is returned instead.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The name points into `buffer`, so it is copied before that goes.
    return error == 0 && found != nullptr ? std::string(found->gr_name) : std::to_string(gid);
  }
}

std::optional<std::string> LinuxPortSystem::RealPath(const std::string& path) {
  // realpath(3) reads links with lstat(2) and readlink(2); it opens nothing.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::optional<std::string> LinuxPortSystem::ReadSmallFile(const std::string& path) {
  // Anyone may put a file into /run/lock: a device, a FIFO or a link to one
  // there is not opened.
  return ReadSmallRegularFile(path, kSmallFileBytes);
}

}  // namespace quaymark
