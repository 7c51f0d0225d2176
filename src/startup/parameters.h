// The command line as the program reads it: the parameter text, and the
// port and line speed it names.
//
// The parameter text is the arguments joined by single blanks, with leading
// blanks removed and a to z turned to upper case; trailing blanks stay, so
// `quaymark "2 "` asks for port 2 and an empty speed. It splits at its first
// blank into the port and the speed. The speed must be a run of consecutive
// characters of kSpeedList (so "600" and the empty speed pass), as on DOS,
// or one of the faster line speeds Linux offers, given whole; the port is
// judged by its last character alone, a digit 1 to 8, and a "COM" prefix is
// dropped, keeping only that digit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaymark {

// The six speeds 300 to 19200 written one after the other.
inline constexpr std::string_view kSpeedList = "300120024004800960019200";

// The line speeds above 19200 that Linux serial drivers offer (termios
// B38400 to B4000000). Today's boards and adapters mostly run at 115200.
inline constexpr std::string_view kLinuxSpeeds[] = {
    "38400",   "57600",   "115200",  "230400",  "460800",  "500000",  "576000",  "921600",
    "1000000", "1152000", "1500000", "2000000", "2500000", "3000000", "3500000", "4000000",
};

// For a run as a terminal program's transfer command (`--line` first):
// the file names that follow it; else nothing.
std::optional<std::vector<std::string>> LineNames(const std::vector<std::string>& args);

// The parameter text of the program's arguments (without the program name).
std::string ParameterText(const std::vector<std::string>& args);

// True when `speed` is a piece of kSpeedList (the empty speed is one) or
// one of kLinuxSpeeds.
bool SpeedPasses(std::string_view speed);

// True for the port digits "1" to "8".
bool IsPortDigit(char ch);

struct PortAndSpeed {
  std::string ActivePort;
  std::string ActiveSpeed;
  bool operator==(const PortAndSpeed&) const = default;
};

// The port and speed a parameter text names, or nothing when it has no
// blank, its speed fails the speed test or its port the port test.
std::optional<PortAndSpeed> PortAndSpeedFrom(std::string_view parameter_text);

}  // namespace quaymark
