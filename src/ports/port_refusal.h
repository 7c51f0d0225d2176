// Why a serial port may not be used: what is wrong, with the port, its
// device and, where it is held or forbidden, by whom. The words for each
// are given here in one place; placing them on the screen, shortening a
// long device path there, and what the user is asked to press, are the
// caller's (screen/notice.h).
#pragma once

#include <sys/types.h>

#include <string>

namespace quaymark {

struct PortRefusal {
  enum class Kind {
    kNotFound,       // no such device
    kHidden,         // a directory on the way may not be searched
    kNotADevice,     // not a character device
    kSystemConsole,  // the kernel's console, and not the program's terminal
    kGroupMayUse,    // this user may not use it, its group may
    kOnlyRoot,       // no group may; root owns it
    kOnlyOwner,      // no group may; another user owns it
    kInUse,          // another program holds it
  };
  Kind kind = Kind::kNotFound;
  std::string port;     // "COM2"
  std::string device;   // the path, in code page 437
  std::string group;    // kGroupMayUse: the device's group, in code page 437
  std::string program;  // kInUse: the holder's name, in code page 437; empty when unknown
  pid_t pid = 0;        // kInUse: the holder
  bool operator==(const PortRefusal&) const = default;
};

// The refusal's words around its device, in code page 437: "Port COM2 (",
// the device, and ") is in use by picocom (process 4242).". A notice that
// is short of room shortens the device alone.
struct RefusalWords {
  std::string before;
  std::string device;
  std::string after;
};
RefusalWords WordsOf(const PortRefusal& refusal);

// The refusal's words whole: "Port COM2 (/dev/ttyUSB0) not found."
std::string RefusalText(const PortRefusal& refusal);

}  // namespace quaymark
