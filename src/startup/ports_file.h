// ports.cfg in ConfigDir: the device a COM number stands for where it is
// not /dev/ttyS(n-1). One line a port, for instance
//
//   COM2=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0
//
// Lines end in LF or CR LF. Blank lines and lines whose first character
// after blanks is "#" are skipped. "COM" may be written in either case, and
// blanks and tabs around the name, the "=" and the path do not count. The
// path must be absolute, since commands run in the protocol's directory; it
// is kept as written, so a link stays a link (a by-id name survives
// replugging where /dev/ttyUSB0 does not). A later line for a port replaces
// an earlier one. Any other line is bad: the first one is named on the note
// row when the program starts, and the rest of the file still counts.
//
// The file is optional. Only a regular file is read, in blocks, without
// waiting for a FIFO, and a line keeps at most kMaxPortsLine bytes, so that
// a hostile file costs neither memory nor a hang.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/system_text.h"
#include "ports/port_devices.h"
#include "startup/item_reader.h"
#include "state/program_state.h"

namespace quaymark {

inline constexpr std::string_view kPortsFileName = "ports.cfg";
// Longer than any path Linux takes (PATH_MAX, 4096) with its "COMn=".
inline constexpr std::size_t kMaxPortsLine = 4200;

struct PortsConfig {
  // For COM1 to COM8, in code page 437; empty where the file names none.
  std::array<std::string, kPortCount> devices;
  // The number of the first bad line, counted from 1; 0 when there is none.
  long first_bad_line = 0;
};

// The ports that the lines of `source` name. A path the code page cannot
// hold, as `encoding` reads the system's bytes, makes its line bad too.
PortsConfig ParsePortsConfig(ByteSource& source, const SystemEncoding& encoding);

// The note row's text for the first bad line: "ports.cfg line 3: expected
// COMn=/dev/...".
std::string BadPortsLineNote(long line);

// Reads ConfigDir + "ports.cfg", when there is one, into port_devices, and
// sets the menu's Note to what is wrong with it: its first bad line, or why
// it cannot be read ("ports.cfg: Permission denied").
void ReadPortsFile(Console& console, ProgramState& state);

}  // namespace quaymark
