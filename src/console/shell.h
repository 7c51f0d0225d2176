// The command interpreter. Commands run as /bin/sh -c COMMAND on the real
// terminal, below the program's cursor; the program repaints afterwards.
#pragma once

#include <string>

namespace quaymark {

class Shell {
 public:
  virtual ~Shell() = default;

  // Runs one command and returns its wait status (as waitpid gives it).
  // With report_failure, an exit status other than 0 or an ending signal is
  // reported on the terminal below the command's own output, and a key is
  // awaited, before the program takes the terminal back. A command that
  // cannot be started is the failure "Illegal function call".
  virtual int Run(const std::string& command, bool report_failure) = 0;

  // Runs $SHELL (or /bin/sh) interactively until the user leaves it.
  virtual void Interactive() = 0;
};

}  // namespace quaymark
