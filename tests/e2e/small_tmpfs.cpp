#include "e2e/small_tmpfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quaymark::e2e {

SmallTmpfs::SmallTmpfs(std::string path, std::string_view size) : path_(std::move(path)) {
  std::filesystem::create_directories(path_);
  const std::string options = "size=" + std::string(size);
  if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    error_ = std::strerror(errno);
  }
}

SmallTmpfs::~SmallTmpfs() {
  if (error_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
}

bool SmallTmpfs::MakeReadOnly() {
  return ::mount("tmpfs", path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void SmallTmpfs::Fill(std::string_view name) const {
  const std::string file = path_ + "/" + std::string(name);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << file << ": " << std::strerror(errno);
  const std::string block(4096, 'F');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, "F", 1) == 1) {
  }
  ::close(fd);
}

}  // namespace quaymark::e2e
