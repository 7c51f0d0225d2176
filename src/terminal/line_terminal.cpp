// The terminal of a line run and the line's device.
//
// A descriptor opened from /dev/tty stats as /dev/tty itself (5:0), so the
// terminal behind it and behind standard input are compared by the device
// the kernel names for each (TIOCGDEV).
#include "terminal/line_terminal.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace quaymark {

namespace {

// The device of the terminal on `fd`, or nothing.
bool TerminalDevice(int fd, unsigned& device) { return ioctl(fd, TIOCGDEV, &device) == 0; }

// The speed the line is set to, as the terminal program set it.
std::string LineSpeed() {
  static constexpr std::pair<speed_t, const char*> kSpeeds[] = {
      {B300, "300"},         {B600, "600"},         {B1200, "1200"},       {B2400, "2400"},       {B4800, "4800"},
      {B9600, "9600"},       {B19200, "19200"},     {B38400, "38400"},     {B57600, "57600"},     {B115200, "115200"},
      {B230400, "230400"},   {B460800, "460800"},   {B500000, "500000"},   {B576000, "576000"},   {B921600, "921600"},
      {B1000000, "1000000"}, {B1152000, "1152000"}, {B1500000, "1500000"}, {B2000000, "2000000"}, {B2500000, "2500000"},
      {B3000000, "3000000"}, {B3500000, "3500000"}, {B4000000, "4000000"},
  };
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return "";
  const speed_t speed = cfgetospeed(&modes);
  for (const auto& [code, text] : kSpeeds)
    if (code == speed) return text;
  return "";
}

// The path of standard input: the link /proc keeps for it, else its
// terminal's name.
std::string InputPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/fd/0", path, sizeof path);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path && path[0] == '/')
    return std::string(path, static_cast<std::size_t>(length));
  const char* name = ttyname(STDIN_FILENO);
  return name != nullptr ? name : "";
}

}  // namespace

std::string LineProblem(const LineFacts& facts) {
  if (!facts.has_terminal) return "--line: there is no terminal (/dev/tty) for the screen.";
  if (!facts.input_is_device) return "--line: standard input is not a character device, so no serial line.";
  if (facts.input_is_terminal)
    return "--line: standard input is the terminal, not a serial line.\n"
           "Run it as the send or receive command of picocom or minicom.";
  return "";
}

LineTerminal OpenLineTerminal() {
  LineTerminal line;
  LineFacts facts;
  line.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  facts.has_terminal = line.fd >= 0;
  struct stat input {};
  facts.input_is_device = fstat(STDIN_FILENO, &input) == 0 && S_ISCHR(input.st_mode);
  unsigned terminal_device = 0, input_device = 0;
  facts.input_is_terminal = facts.has_terminal && TerminalDevice(line.fd, terminal_device) &&
                            TerminalDevice(STDIN_FILENO, input_device) && terminal_device == input_device;
  line.problem = LineProblem(facts);
  if (!line.problem.empty() && line.fd >= 0) {
    close(line.fd);
    line.fd = -1;
  }
  if (line.problem.empty()) {
    line.device = InputPath();
    line.speed = LineSpeed();
    if (termios modes{}; tcgetattr(STDIN_FILENO, &modes) == 0) line.modes = modes;
  }
  return line;
}

void GiveLineBack(const LineTerminal& line) {
  if (line.modes) tcsetattr(STDIN_FILENO, TCSANOW, &*line.modes);
}

}  // namespace quaymark
