// The two options a Linux user tries first. They are looked at only when
// given alone, so any other command line stays a parameter text; one that
// ends in "Bad Parameters" is followed by a pointer to them.
#include "startup/startup.h"

namespace quaymark {

namespace {

constexpr std::string_view kUsage =
    "Usage: quaymark [PORT SPEED | /C | --line [FILE...]]\n"
    "A menu of file-transfer protocol programs.\n"
    "\n"
    "  quaymark               start with the port and speed of the settings file\n"
    "  quaymark PORT SPEED    start with this port (1 to 8, or COM1 to COM8) and\n"
    "                         speed (300 to 19200, or a Linux speed from 38400\n"
    "                         to 4000000 such as 115200)\n"
    "  quaymark /C            ask for the settings and write quaymark.cfg\n"
    "  quaymark --line [FILE...]\n"
    "                         be the send or receive command of picocom or\n"
    "                         minicom: the line is standard input and output,\n"
    "                         the screen is on /dev/tty, %d is the line, and\n"
    "                         the FILEs are offered at the File # prompts\n"
    "  quaymark --help        show this text\n"
    "  quaymark --version     show the version\n"
    "\n"
    "The files quaymark.cfg, quayclr.cfg and proto.cfg are kept in the directory\n"
    "that the environment variable QUAYMARK names, or in the current directory\n"
    "when it is unset. COMn is /dev/ttyS(n-1) unless a line such as\n"
    "COM1=/dev/serial/by-id/... in ports.cfg there names another device.\n"
    "See quaymark(1).\n";

constexpr std::string_view kVersion = "quaymark 2.00\n";

// "Bad Parameters" answers a guess such as -h or --verbose; this says
// where the real options are.
constexpr std::string_view kHelpHint = "Try 'quaymark --help'.\n";

}  // namespace

std::optional<std::string_view> InfoText(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--help") return kUsage;
  if (args[0] == "--version") return kVersion;
  return std::nullopt;
}

std::string_view ExitHint(int status) { return status == kBadParametersStatus ? kHelpHint : std::string_view(); }

}  // namespace quaymark
