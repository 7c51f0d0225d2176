// What the tests of hostile files share: a time limit that turns a hang
// into a failure, and sparse files, which hold a huge table or settings
// file in almost no space.
#pragma once

#include <cstdint>
#include <string>

namespace quaymark::testing {

// While it lives, the test program ends with a message and status 1 once
// `seconds` have passed, so that a read or an open that hangs fails the
// test. One at a time.
class TimeLimit {
 public:
  explicit TimeLimit(unsigned seconds);
  ~TimeLimit();
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;
};

// Makes the file at `path` (created when missing) `size` bytes long, what
// lies past its old end a hole. False when the file system refuses that
// length or stores the hole as data: it has no sparse files.
bool ExtendSparse(const std::string& path, std::int64_t size);

}  // namespace quaymark::testing
