// Arbitrary bytes as a UUCP lock file LCK..NAME, which anyone may write
// into /run/lock: the reader never fails on them and gives the first
// word's number when it is a whole process number, else the number of 4
// bytes in the older binary form, else 0; and the HDB form that serial
// programs write reads back as its process.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_target.h"
#include "ports/port_check.h"

namespace quaymark::fuzz {

void TestOneInput(std::string_view bytes) {
  const pid_t owner = LockFileOwner(bytes);
  const std::size_t start = bytes.find_first_not_of(" \t\n");
  const std::string word = start == std::string_view::npos
                               ? std::string()
                               : std::string(bytes.substr(start, bytes.find_first_of(" \t\n", start) - start));
  errno = 0;
  char* end = nullptr;
  const long long number = word.empty() ? 0 : std::strtoll(word.c_str(), &end, 10);
  // strtoll would skip a leading \f or \v and take a "+": a word holds none.
  const bool whole = !word.empty() && (word.front() == '-' || (word.front() >= '0' && word.front() <= '9')) &&
                     errno == 0 && end == word.c_str() + word.size() && number >= INT32_MIN && number <= INT32_MAX;
  if (whole) {
    QUAYMARK_PROPERTY(owner == number);
  } else if (bytes.size() == sizeof(std::int32_t)) {
    std::int32_t binary = 0;
    std::memcpy(&binary, bytes.data(), sizeof binary);
    QUAYMARK_PROPERTY(owner == binary);
  } else {
    QUAYMARK_PROPERTY(owner == 0);
  }

  std::int32_t pid = 0;
  std::memcpy(&pid, bytes.data(), std::min(bytes.size(), sizeof pid));
  if (pid < 0) pid = -(pid + 1);
  char hdb[16];
  std::snprintf(hdb, sizeof hdb, "%10d\n", pid);
  QUAYMARK_PROPERTY(LockFileOwner(hdb) == pid);
}

}  // namespace quaymark::fuzz
