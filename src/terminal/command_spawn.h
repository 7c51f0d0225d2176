// Starting a command's processes, shared by the commands on the real
// terminal and those in a pseudo-terminal of the program's own: the
// dispositions the program keeps while one runs, the start of /bin/sh on a
// command of any length, and the reaping of the orphans it adopted.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <iterator>
#include <string>
#include <vector>

namespace quaymark {

// The program's dispositions while a command runs: SIGINT and SIGQUIT
// ignored, as system() does; SIGTSTP at its default (the program stops
// with the command on the real terminal) unless `keep_stop`, for a loop
// that suspends the program itself. What was ignored stays so; the old
// dispositions come back at the end.
class CommandSignals {
 public:
  explicit CommandSignals(bool keep_stop = false);
  ~CommandSignals();
  CommandSignals(const CommandSignals&) = delete;
  CommandSignals& operator=(const CommandSignals&) = delete;

 private:
  static constexpr int kChanged[] = {SIGINT, SIGQUIT, SIGTSTP};
  struct sigaction saved_[std::size(kChanged)];
  bool changed_[std::size(kChanged)] = {};
};

// Where a command's standard descriptors go.
struct CommandTerminal {
  int fd = -1;             // a terminal as standard input, output and error; -1: the program's own
  std::string slave_path;  // else a terminal opened in a new session, to be its controlling one
  int stdin_fd = -1;       // with slave_path: kept as standard input instead; -1: the terminal
  int stdout_fd = -1;      // likewise for standard output
};

// A started process, or the error number when it cannot be started.
struct Spawned {
  pid_t pid = -1;
  int error = 0;
};

// Starts `words` with default signal dispositions and no blocked signals.
Spawned Spawn(const std::vector<std::string>& words, const CommandTerminal& terminal = {});
// Starts /bin/sh on `command`, however long.
Spawned SpawnShell(const std::string& command, const CommandTerminal& terminal = {});

// Reaps the orphans of earlier commands that have ended since.
void ReapOrphans();

// A pid descriptor of child `pid`, readable when it ends; -1 where the
// kernel has none.
int OpenPidFd(pid_t pid);

}  // namespace quaymark
