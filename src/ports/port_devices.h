// Which serial device a COM number stands for. The port stays a COM number
// 1 to 8, as on DOS; on Linux COMn is /dev/ttyS(n-1), COM1 the first serial
// port /dev/ttyS0, unless ports.cfg names another device for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/program_state.h"

namespace quaymark {

inline constexpr int kPortCount = 8;

// The COM number of a port text by its last character, as the port test
// judges it ("2", "COM2" and "X2" are 2), or nothing when it is no digit
// 1 to 8.
std::optional<int> PortNumber(std::string_view port);

// "/dev/ttyS0" for COM1, "/dev/ttyS1" for COM2, and so on.
std::string DefaultDevice(int port_number);

// The device of the active port, in code page 437: the line of a --line
// run, else the one ports.cfg names, else the default; empty when
// ActivePort names no port.
std::string ActiveDevice(const ProgramState& state);

}  // namespace quaymark
