// Arbitrary bytes as /proc/locks: the reader never fails on them, gives
// at most one lock a line, and the locks it gives, written out again as
// the kernel writes them, read back the same.
#include <sys/sysmacros.h>

#include <cstdio>
#include <string>

#include "fuzz_target.h"
#include "os/process_table.h"

namespace quaymark::fuzz {

namespace {

const char* KindName(FileLock::Kind kind) {
  switch (kind) {
    case FileLock::Kind::kFlock:
      return "FLOCK";
    case FileLock::Kind::kPosix:
      return "POSIX";
    case FileLock::Kind::kOpenFile:
      return "OFDLCK";
    case FileLock::Kind::kLease:
      return "LEASE";
    case FileLock::Kind::kOther:
      break;
  }
  return "DELEG";
}

}  // namespace

void TestOneInput(std::string_view bytes) {
  const std::vector<FileLock> locks = ParseFileLocks(bytes);
  std::size_t lines = 1;
  for (const char byte : bytes) lines += byte == '\n' ? 1 : 0;
  QUAYMARK_PROPERTY(locks.size() <= lines);

  std::string text;
  for (std::size_t i = 0; i < locks.size(); ++i) {
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(locks[i].device), minor(locks[i].device),
                  static_cast<unsigned long long>(locks[i].inode));
    text += std::to_string(i + 1) + ": " + KindName(locks[i].kind) + "  ADVISORY  WRITE " +
            std::to_string(locks[i].pid) + " " + file + " 0 EOF\n";
  }
  QUAYMARK_PROPERTY(ParseFileLocks(text) == locks);
}

}  // namespace quaymark::fuzz
