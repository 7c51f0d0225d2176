// A serial line for the tests of transfers over one: a pair of
// pseudo-terminals that socat makes, and lrzsz's sz on its far end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/helper_process.h"

namespace quaymark::e2e {

// The two ends of a serial line, a pair of pseudo-terminals that socat
// makes and links to `a_link` and `b_link`; its messages go to `log`.
class SerialLine {
 public:
  SerialLine(const std::string& a_link, const std::string& b_link, const std::string& log);
  // Whether the line is there; else what socat said.
  testing::AssertionResult Ready();

 private:
  Helper socat_;
  std::string log_;
  bool ready_ = false;
};

// The command that sends `files` (words for the shell) from `dir` with sz
// over the line end `line`, then says ZMODEM's "over and out" once more:
// sz's own can be lost on a pair of pseudo-terminals, and rz then waits half
// a minute for it before it ends.
std::string ZmodemSend(const std::string& dir, const std::string& files, const std::string& line);

// Skips the test unless lrzsz and socat are installed.
#define QUAYMARK_NEED_LRZSZ()                                                                   \
  for (const char* program : {"sz", "rz", "socat"}) {                                           \
    if (!OnPath(program)) GTEST_SKIP() << program << " is not on PATH (packages lrzsz, socat)"; \
  }

}  // namespace quaymark::e2e
