// Programs a test starts beside the one under test (a far end of a serial
// line, say), and waits for what they do: a helper runs a shell command
// with its output in a log, and is killed at the end unless it has ended.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/terminal_session.h"

namespace quaymark::e2e {

// A program the test starts and, unless it has ended, kills at the end.
class Helper {
 public:
  // Runs `command` through /bin/sh, its output and errors into `log`.
  Helper(const std::string& command, const std::string& log);
  // Runs `argv` (a path first) with the file `input` open for reading and
  // writing as its standard input, its output and errors into `log`.
  Helper(const std::vector<std::string>& argv, const std::string& input, const std::string& log);
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Its exit status once it has ended.
  std::optional<int> Exited();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Polls `ready` until it holds or `timeout` passes; tells whether it held.
bool Eventually(const std::function<bool()>& ready, milliseconds timeout = milliseconds(10000));

// Whether `program` is on PATH.
bool OnPath(const std::string& program);

}  // namespace quaymark::e2e
