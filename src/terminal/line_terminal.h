// The terminal of a run whose standard input and output are a serial line
// that another program holds (a terminal program that starts Quaymark for
// its transfers): the screen and the keys are on /dev/tty, opened here,
// and the line stays standard input and output for the commands.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

namespace quaymark {

// What a line run finds before it draws anything.
struct LineFacts {
  bool has_terminal = false;       // /dev/tty opened: there is a controlling terminal
  bool input_is_device = false;    // standard input is a character device
  bool input_is_terminal = false;  // standard input is that same terminal
};

// Why the run cannot go on, for standard error; empty when it can.
std::string LineProblem(const LineFacts& facts);

struct LineTerminal {
  int fd = -1;                   // /dev/tty, read and written; -1 when not opened
  std::string device;            // the line's path, as the system names standard input
  std::string speed;             // its speed in bits a second ("115200"); empty when it has none
  std::string problem;           // LineProblem of what was found
  std::optional<termios> modes;  // the line's modes as the terminal program set them
};

// Opens /dev/tty (close-on-exec, not made the controlling terminal) and
// looks at standard input. The descriptor is closed again when there is a
// problem.
LineTerminal OpenLineTerminal();

// Sets the line's modes back to those `line` found, whatever the commands
// made of them, so that the terminal program has its line as it was.
void GiveLineBack(const LineTerminal& line);

}  // namespace quaymark
