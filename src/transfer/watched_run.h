// A transfer's command watched while it runs: in a terminal of the
// program's own (Shell::RunWatched), its screen on rows 1 to 19 of the
// model, the status frame kept on rows 20 to 22, and on rows 23 and 24 its
// progress, measured from outside the protocol program (progress/). A
// command on its alternate screen takes all 24 rows until it leaves it.
//
// Only a command whose template names the device is watched, and only when
// that device is not the program's own terminal (a transfer over the line
// the user is on needs the terminal itself) and the emulator library loads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "ports/port_check.h"
#include "progress/estimator.h"
#include "state/program_state.h"

namespace quaymark {

// The command to watch, in the system's encoding.
struct WatchedCommand {
  std::string command;
  // The line's device, as "%d" named it.
  std::string device;
  Direction direction = Direction::kSend;
  // The names the shell gave the command (its FileList) and the directory
  // it runs in: a send's batch.
  std::string file_words;
  std::string directory;
  // What row 23 says until the protocol program's file is seen (code page 437).
  std::string command_line;
};

// How a watched command ended, and what was last measured of it.
struct WatchedEnd {
  int status = 0;
  // The last estimate, where /proc told anything of the protocol program.
  std::optional<Estimate> last;
};

// Runs `command` watched, telling `ended` its wait status the moment it
// ends; nothing, and nothing ran, when it is not to be watched, so that it
// is to be given the terminal. The screen model keeps the command's last
// screen and progress afterwards.
std::optional<WatchedEnd> RunWatchedCommand(Console& console, const ProgramState& state, PortSystem& ports,
                                            const WatchedCommand& command, const std::function<void(int)>& ended);

}  // namespace quaymark
