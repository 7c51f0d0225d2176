#include "support/hostile_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quaymark::testing {
namespace {

extern "C" void OnTimeLimit(int) {
  static const char kMessage[] = "\nthe time limit of the test passed: something hangs\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(1);
}

}  // namespace

TimeLimit::TimeLimit(unsigned seconds) {
  ::signal(SIGALRM, OnTimeLimit);
  ::alarm(seconds);
}

TimeLimit::~TimeLimit() {
  ::alarm(0);
  ::signal(SIGALRM, SIG_DFL);
}

bool ExtendSparse(const std::string& path, std::int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat status {};
  const bool extended = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fstat(fd, &status) == 0;
  ::close(fd);
  // A file system without holes would have to store every byte.
  return extended && status.st_size == size && status.st_blocks * 512 < (16 << 20);
}

}  // namespace quaymark::testing
