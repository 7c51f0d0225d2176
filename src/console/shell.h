// The command interpreter. Commands run as /bin/sh -c COMMAND on the real
// terminal, below the program's cursor; the program repaints afterwards.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quaymark {

class Shell {
 public:
  virtual ~Shell() = default;

  // Told a command's wait status the moment it has ended, while its last
  // lines still show: a line to write below them, after which a key is
  // awaited, or empty for none.
  using AtEnd = std::function<std::string(int wait_status)>;

  // Runs one command and returns its wait status (as waitpid gives it).
  // Once the command has ended, unless a signal is ending the program,
  // `at_end` (when given) is told its status before the program takes the
  // terminal back. A command that cannot be started is the failure
  // "Illegal function call".
  virtual int Run(const std::string& command, const AtEnd& at_end) = 0;

  // A command watched while it runs: it gets a terminal of the program's
  // own, 80 x 24, instead of the real one, and the keys typed as they come,
  // while the program goes on drawing its screen. What the command writes
  // goes to `output`, which returns what is to be written back to the
  // command's terminal (an emulator's answers to its questions); `ended`
  // hears its wait status the moment it has ended; `tick` is called every
  // `period`, or less often where the real terminal is a slow line. The
  // screen is brought up to date after each of them.
  struct Watch {
    std::function<std::string(std::string_view bytes)> output;
    std::function<void(int wait_status)> ended;
    std::function<void()> tick;
    std::chrono::milliseconds period{250};
  };

  // Runs one command watched and returns its wait status; nothing, and
  // nothing ran, when no terminal of the program's own can be made. A
  // command that cannot be started is the failure "Illegal function call";
  // a signal that ends the program meanwhile reaches the command and then
  // ends the program (ProgramExit).
  virtual std::optional<int> RunWatched(const std::string& command, const Watch& watch) = 0;

  // Runs $SHELL (or /bin/sh) interactively until the user leaves it.
  virtual void Interactive() = 0;
};

}  // namespace quaymark
