// Commands on the real terminal: /bin/sh -c COMMAND, or the user's shell,
// run in the terminal's foreground below the program's cursor while the
// program waits.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "console/shell.h"
#include "terminal/terminal.h"

namespace quaymark {

class TerminalShell : public Shell {
 public:
  explicit TerminalShell(Terminal& terminal);

  int Run(const std::string& command, bool report_failure) override;
  void Interactive() override;

 private:
  // Runs what `start` starts (its process id, or -1 when it cannot be
  // started) with the terminal handed over, and returns its wait status.
  int RunProgram(const std::function<pid_t()>& start, bool report_failure);

  Terminal& terminal_;
};

// The line that tells how a protocol program ended badly, or empty for a
// wait status of exit status 0.
std::string ProtocolEndNotice(int wait_status);

}  // namespace quaymark
