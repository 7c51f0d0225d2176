// Commands on the real terminal: /bin/sh -c COMMAND, or the user's shell,
// run in the terminal's foreground below the program's cursor while the
// program waits.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "console/shell.h"
#include "os/proc_table.h"
#include "terminal/terminal.h"

namespace quaymark {

// The signal for the orphans of the commands when the program ends:
// SIGTERM when SIGTERM ends it, else SIGHUP, as when a terminal closes.
int OrphansSignal(int ended_by);

// Sends OrphansSignal(`ended_by`), then SIGCONT, to every process below
// this one: the orphans the program adopted from its commands.
void EndOrphans(ProcessTable& processes, int ended_by);

class TerminalShell : public Shell {
 public:
  // On /proc's process table, or on `processes`.
  explicit TerminalShell(Terminal& terminal);
  TerminalShell(Terminal& terminal, ProcessTable& processes);
  // Ends the orphans of the commands that still run (EndOrphans), by the
  // signal that ends the program, if any.
  ~TerminalShell() override;
  TerminalShell(const TerminalShell&) = delete;
  TerminalShell& operator=(const TerminalShell&) = delete;

  int Run(const std::string& command, const AtEnd& at_end) override;
  // In a pseudo-terminal of the program's own (pty_command.h). Where the
  // program's standard input and output are another program's line, the
  // command keeps them as its own, and only its standard error is the
  // pseudo-terminal.
  std::optional<int> RunWatched(const std::string& command, const Watch& watch) override;
  void Interactive() override;

 private:
  // Runs what `start` starts (its process id, or -1 when it cannot be
  // started) with the terminal handed over, and returns its wait status.
  int RunProgram(const std::function<pid_t()>& start, const AtEnd& at_end);

  Terminal& terminal_;
  ProcTable own_processes_;
  ProcessTable& processes_;
  bool adopting_ = false;  // the program reaps its commands' orphans
};

}  // namespace quaymark
